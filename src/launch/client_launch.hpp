#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace velmor::launch {

// Starts one game client from the archive in `game_folder`, which is also its
// working folder, logged in when a username is given (a password without a
// username is dropped). A bundled Java program is looked for in
// `java_runtime_folders`. Returns once the process exists; the client is
// neither waited for nor remembered.
[[nodiscard]] std::expected<void, std::string> launch_client(
    const std::filesystem::path& game_folder, std::span<const std::filesystem::path> java_runtime_folders,
    const std::string& username, const std::string& password);

}  // namespace velmor::launch
