#pragma once

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

// The file's bytes, or nothing when it is missing or cannot be opened or read.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path);

struct AppendError {
    enum class Stage { Opening, Writing } stage;
    std::string description;  // the system's description
};

// Opens the file for appending (creating it if needed), appends each piece as
// a write of its own, completed for any remainder, and closes the file.
[[nodiscard]] std::expected<void, AppendError> append_to_file(const std::filesystem::path& path,
                                                              std::initializer_list<std::string_view> pieces);

}  // namespace velmor::platform
