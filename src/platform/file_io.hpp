#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

// The most that reading a whole file takes in: the launcher's own files are a
// few kilobytes, and a larger one is no file the launcher wrote.
inline constexpr std::size_t max_file_read_size = 16 << 20;

enum class ReadFailure {
    Missing,     // nothing at that path
    Unreadable,  // something that cannot be read, is no regular file or is too large
};

// The bytes of a regular file of at most `max_bytes`. A FIFO, a device, a
// folder or a larger file is Unreadable, found out without blocking on it or
// reading it.
[[nodiscard]] std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path,
                                                                        std::size_t max_bytes = max_file_read_size);

// The file's bytes as `read_regular_file` gives them, or nothing on any failure.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path);

struct AppendError {
    enum class Stage { Opening, Writing } stage;
    std::string description;  // the system's description
};

// Opens the file for appending (creating it if needed), appends each piece as
// a write of its own, completed for any remainder, and closes the file. A
// symbolic link at `path` is refused, not followed, so that the bytes never
// land in a file that lies elsewhere.
[[nodiscard]] std::expected<void, AppendError> append_to_file(const std::filesystem::path& path,
                                                              std::initializer_list<std::string_view> pieces);

}  // namespace velmor::platform
