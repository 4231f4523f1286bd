#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velmor::launch {

// Starts one game client from the archive in `launcher_folder`, logged in when
// a username is given (a password without a username is dropped). The Java
// program is looked for beside `executable_path`. Returns once the process
// exists; the client is neither waited for nor remembered.
[[nodiscard]] std::expected<void, std::string> launch_client(const std::filesystem::path& launcher_folder,
                                                             const std::optional<std::filesystem::path>& executable_path,
                                                             const std::string& username, const std::string& password);

}  // namespace velmor::launch
