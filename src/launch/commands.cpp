#include "launch/commands.hpp"

#include "launch/client_launch.hpp"
#include "launch/quick_play.hpp"
#include "platform/paths.hpp"

namespace velmor::launch {

void register_commands(bridge::CommandTable& table) {
    using Result = std::expected<void, std::string>;
    table.add(bridge::command("launch_client", bridge::RunsOn::Foreground,
                              bridge::arguments<std::string, std::string>("username", "password"),
                              [](const std::string& username, const std::string& password) -> Result {
                                  return launch_client(platform::launcher_folder(), platform::executable_path(),
                                                       username, password);
                              }));
    table.add(bridge::command("launch_quick_play", bridge::RunsOn::Foreground,
                              bridge::arguments<std::vector<QuickPlayCredentials>>("credentials"),
                              [](const std::vector<QuickPlayCredentials>& credentials) -> Result {
                                  return launch_quick_play(platform::launcher_folder(),
                                                           platform::executable_path(), credentials);
                              }));
}

}  // namespace velmor::launch
