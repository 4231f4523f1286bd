#include "services/launcher_log.hpp"

#include <cstdio>
#include <ctime>

#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "services/commands.hpp"

namespace velmor::services {

std::filesystem::path log_file_path(const std::filesystem::path& game_folder) {
    return game_folder / "launcher.log";
}

std::string log_line(std::chrono::system_clock::time_point time, std::string_view level, std::string_view message) {
    auto since_epoch = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    std::time_t seconds = std::chrono::floor<std::chrono::seconds>(since_epoch).count();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char milliseconds[8];
    std::snprintf(milliseconds, sizeof milliseconds, ".%03dZ", static_cast<int>(since_epoch.count() % 1000));
    // Appended piece by piece: GCC 12 at -O3 takes `"[" + std::string(...)`, an
    // insertion at the front of a temporary, for an overlapping copy (-Wrestrict).
    std::string line = "[";
    line += stamp;
    line += milliseconds;
    line += "] [";
    line += level;
    line += "] ";
    line += message;
    return line;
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
