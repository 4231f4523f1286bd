/*
 * Starts several clients in turn, one per login, sharing one archive check and one Java search.
 * Each client gets the fixed arguments plus both credential switches. The first start that fails
 * ends the loop with an error that names its one-based position and username.
 */
#include "launch/quick_play.hpp"

#include <chrono>
#include <thread>

#include "launch/game_client.hpp"
#include "launch/java_discovery.hpp"

namespace velmor::launch {

// This is the default `pause` for `launch_quick_play`; a caller can pass another, for example one
// that does nothing.
void pause_between_starts() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

std::expected<void, std::string> launch_quick_play(const std::filesystem::path& game_folder,
                                                   std::span<const std::filesystem::path> java_runtime_folders,
                                                   const std::vector<QuickPlayCredentials>& credentials,
                                                   const std::function<void()>& pause) {
    auto archive = detail::find_client_archive(game_folder);
    if (!archive) return std::unexpected(archive.error());
    // The archive is checked first, so a missing archive is reported even when the list is empty.
    if (credentials.empty()) return std::unexpected("No characters provided for Quick Play");

    // One search for the whole list: every client starts with the same Java.
    std::string java = find_java_executable(java_runtime_folders);
    for (std::size_t index = 0; index < credentials.size(); ++index) {
        const auto& login = credentials[index];
        auto arguments = detail::client_arguments(*archive);
        // Unlike `launch_client`, both switches are always added, even when the username or
        // password is empty.
        arguments.push_back(detail::username_argument(login.username));
        arguments.push_back(detail::password_argument(login.password));

        auto started = detail::start_client(java, arguments, game_folder);
        if (!started) {
            // `index + 1` numbers clients from one, so a failure on the second login reads "client
            // 2".
            return std::unexpected("Failed to launch client " + std::to_string(index + 1) + " for " + login.username +
                                   " with " + java + ": " + started.error());
        }
        // With three logins the pause runs twice, never after the last start.
        if (index + 1 < credentials.size()) pause();
    }
    return {};
}

}  // namespace velmor::launch
