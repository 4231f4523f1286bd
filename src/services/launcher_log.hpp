#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::services {

[[nodiscard]] std::filesystem::path log_file_path(const std::filesystem::path& game_folder);

// Appends `message` and a line feed to the launcher log in the game folder,
// opening the file for this one entry only and making a missing folder first.
// The page composes the whole line; nothing is added. An error names the folder.
[[nodiscard]] std::expected<void, std::string> write_log(const std::filesystem::path& game_folder,
                                                         std::string_view message);

}  // namespace velmor::services
