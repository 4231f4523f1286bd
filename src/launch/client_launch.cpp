/*
 * Starts one client by checking the archive, choosing a Java program, building the command line
 * and starting the process detached. An error from the archive check is passed on unchanged.
 */
#include "launch/client_launch.hpp"

#include "launch/game_client.hpp"
#include "launch/java_discovery.hpp"

namespace velmor::launch {

std::expected<void, std::string> launch_client(const std::filesystem::path& game_folder,
                                               std::span<const std::filesystem::path> java_runtime_folders,
                                               const std::string& username, const std::string& password) {
    auto archive = detail::find_client_archive(game_folder);
    if (!archive) return std::unexpected(archive.error());

    std::string java = find_java_executable(java_runtime_folders);
    auto arguments = detail::client_arguments(*archive);
    // The password switch is nested under the username check, so it is added only alongside a
    // username.
    if (!username.empty()) {
        arguments.push_back(detail::username_argument(username));
        if (!password.empty()) arguments.push_back(detail::password_argument(password));
    }
    auto started = detail::start_client(java, arguments, game_folder);
    // The message names the Java program that was tried, bundled path or bare name, beside the
    // system's error.
    if (!started) return std::unexpected("Failed to launch client with " + java + ": " + started.error());
    return {};
}

}  // namespace velmor::launch
