#include "services/launcher_log.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "services/commands.hpp"

namespace velmor::services {
namespace {

// A log that has reached this size moves to "launcher.log.1", in place of the
// one before, and a new log begins: the two never hold much more than twice
// this, whatever goes wrong for however long.
constexpr std::uintmax_t rotation_size = 2 << 20;

// A line that repeats the one before it, but for its time, is held back; the
// log says how often instead, after the 10th, 100th, 1000th... repeat and
// when another line follows.
struct RepeatedLine {
    std::optional<std::string> text;  // the last line written, without its time
    std::uint64_t held_back = 0;
    std::uint64_t reported = 0;
    // The log's size after that line: a smaller log was removed or cut since,
    // and its next line is written whole.
    std::uintmax_t size_after = 0;
};

// Every writer of the process shares this, the page's calls and the host's notes alike.
std::mutex logs_lock;
std::map<std::filesystem::path, RepeatedLine> last_lines;

// The line without a leading "[time] ", which the page puts on every line.
std::string_view without_time(std::string_view message) {
    if (!message.starts_with('[')) return message;
    auto end = message.find("] ");
    return end == std::string_view::npos ? message : message.substr(end + 2);
}

bool is_power_of_ten(std::uint64_t count) {
    if (count < 10) return false;
    while (count >= 10 && count % 10 == 0) count /= 10;
    return count == 1;
}

std::string repeat_note(std::uint64_t times, bool run_over) {
    return log_line(std::chrono::system_clock::now(), "INFO",
                    "Last message repeated " + std::to_string(times) + (times == 1 ? " time" : " times") +
                        (run_over ? "" : " so far"));
}

// The size of the regular file at `log`; 0 for none. A link is never
// measured through: writing refuses it anyway.
std::uintmax_t size_of(const std::filesystem::path& log) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(log, error))) return 0;
    auto size = std::filesystem::file_size(log, error);
    return error ? 0 : size;
}

// Moves a full log aside. A log that cannot be moved goes on growing until it can.
void rotate_if_full(const std::filesystem::path& log) {
    if (size_of(log) < rotation_size) return;
    std::error_code error;
    auto older = log;
    older += ".1";
    std::filesystem::rename(log, older, error);
    if (error) {
        std::filesystem::remove(older, error);
        std::filesystem::rename(log, older, error);
    }
}

std::expected<void, std::string> append_line(const std::filesystem::path& game_folder, std::string_view line) {
    auto appended = platform::append_to_file(log_file_path(game_folder), {line, "\n"});
    if (appended) return {};
    const auto& error = appended.error();
    if (error.stage == platform::AppendError::Stage::Opening) {
        return std::unexpected("Failed to open log file: " + error.description + platform::in_folder(game_folder));
    }
    return std::unexpected("Failed to write to log file: " + error.description + platform::in_folder(game_folder));
}

}  // namespace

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
    auto log = log_file_path(game_folder);
    std::scoped_lock hold(logs_lock);
    RepeatedLine& last = last_lines[log];
    if (size_of(log) < last.size_after) last = {};
    std::string_view text = without_time(message);
    if (last.text == text) {
        ++last.held_back;
        if (!is_power_of_ten(last.held_back)) return {};
        auto noted = append_line(game_folder, repeat_note(last.held_back, false));
        if (noted) last.reported = last.held_back;
        last.size_after = size_of(log);
        return noted;
    }
    if (last.held_back > last.reported) (void)append_line(game_folder, repeat_note(last.held_back, true));
    // A new log begins with a whole line, never with a count of repeats.
    rotate_if_full(log);
    auto written = append_line(game_folder, message);
    last = written ? RepeatedLine{.text = std::string(text), .size_after = size_of(log)} : RepeatedLine{};
    return written;
}

void register_launcher_log(bridge::CommandTable& table, const LauncherContext& context) {
    table.add(bridge::command(
        "write_log", bridge::RunsOn::Foreground, bridge::arguments<std::string>("message"),
        [folder = context.game_folder](const std::string& message) { return write_log(folder, message); }));
}

}  // namespace velmor::services
