#include "services/launcher_log.hpp"

#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "services/commands.hpp"

namespace velmor::services {

std::filesystem::path log_file_path(const std::filesystem::path& game_folder) {
    return game_folder / "launcher.log";
}

std::expected<void, std::string> write_log(const std::filesystem::path& game_folder, std::string_view message) {
    platform::create_private_folders(game_folder);
    auto appended = platform::append_to_file(log_file_path(game_folder), {message, "\n"});
    if (appended) return {};
    const auto& error = appended.error();
    if (error.stage == platform::AppendError::Stage::Opening) {
        return std::unexpected("Failed to open log file: " + error.description + platform::in_folder(game_folder));
    }
    return std::unexpected("Failed to write to log file: " + error.description + platform::in_folder(game_folder));
}

void register_launcher_log(bridge::CommandTable& table, const LauncherContext& context) {
    table.add(bridge::command("write_log", bridge::RunsOn::Foreground, bridge::arguments<std::string>("message"),
                              [folder = context.game_folder](const std::string& message) {
                                  return write_log(folder, message);
                              }));
}

}  // namespace velmor::services
