#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::services {

[[nodiscard]] std::filesystem::path log_file_path(const std::filesystem::path& game_folder);

// A log line as the page composes its own: "[" + UTC time in ISO 8601 with
// milliseconds + "] [" + level + "] " + message. For the host's few notes.
// The page's formatLogLine (page/src/log.js) defines the form; both are
// tested against tests/services/log_line_cases.json.
[[nodiscard]] std::string log_line(std::chrono::system_clock::time_point time, std::string_view level,
                                   std::string_view message);

// Appends `message` and a line feed to the launcher log in the game folder,
// opening the file for this one entry only and making a missing folder first.
// The page composes the whole line; nothing is added. An error names the folder.
[[nodiscard]] std::expected<void, std::string> write_log(const std::filesystem::path& game_folder,
                                                         std::string_view message);

}  // namespace velmor::services
