/*
 * Registers the two launch commands, both run in the foreground. Each handler captures its own
 * copy of the game folder and runtime folders, so the commands do not refer back to `context`
 * after registration.
 */
#include "launch/commands.hpp"

#include "launch/client_launch.hpp"
#include "launch/quick_play.hpp"

namespace velmor::launch {

void register_commands(bridge::CommandTable& table, const LauncherContext& context) {
    using Result = std::expected<void, std::string>;
    table.add(bridge::command("launch_client", bridge::RunsOn::Foreground,
                              bridge::arguments<std::string, std::string>("username", "password"),
                              [folder = context.game_folder, runtimes = context.java_runtime_folders](
                                  const std::string& username, const std::string& password) -> Result {
                                  return launch_client(folder, runtimes, username, password);
                              }));
    // The bridge supplies the credential list as one argument named "credentials". The call uses
    // `launch_quick_play`'s default half-second pause between clients.
    table.add(bridge::command("launch_quick_play", bridge::RunsOn::Foreground,
                              bridge::arguments<std::vector<QuickPlayCredentials>>("credentials"),
                              [folder = context.game_folder, runtimes = context.java_runtime_folders](
                                  const std::vector<QuickPlayCredentials>& credentials) -> Result {
                                  return launch_quick_play(folder, runtimes, credentials);
                              }));
}

}  // namespace velmor::launch
