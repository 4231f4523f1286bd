#pragma once

// What both launch commands share: the archive check, the fixed part of the
// client's command line and the start of one client process.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::launch::detail {

// The archive's path as text, or "Client JAR not found in " + the folder when
// nothing exists there.
[[nodiscard]] std::expected<std::string, std::string> find_client_archive(const std::filesystem::path& game_folder);

// Memory options and the archive; the credential switches follow.
[[nodiscard]] std::vector<std::string> client_arguments(const std::string& archive);

[[nodiscard]] std::string username_argument(const std::string& username);
[[nodiscard]] std::string password_argument(const std::string& password);

// Starts the client in the game folder and lets it go; the error is the system's description.
[[nodiscard]] std::expected<void, std::string> start_client(const std::string& java,
                                                            const std::vector<std::string>& arguments,
                                                            const std::filesystem::path& game_folder);

}  // namespace velmor::launch::detail
