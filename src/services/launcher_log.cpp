#include "services/launcher_log.hpp"

#include <chrono>
#include <cstdio>

#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "services/commands.hpp"

namespace velmor::services {

std::filesystem::path log_file_path(const std::filesystem::path& game_folder) {
    return game_folder / "launcher.log";
}

std::string log_line(std::chrono::system_clock::time_point time, std::string_view level, std::string_view message) {
    // The calendar arithmetic of <chrono> rather than the C library's, which
    // differs between systems (gmtime_r here, gmtime_s there).
    auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    auto day = std::chrono::floor<std::chrono::days>(milliseconds);
    std::chrono::year_month_day date(day);
    std::chrono::hh_mm_ss clock(milliseconds - day);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    // Appended piece by piece: GCC 12 at -O3 takes `"[" + std::string(...)`, an
    // insertion at the front of a temporary, for an overlapping copy (-Wrestrict).
    std::string line = "[";
    line += stamp;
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
