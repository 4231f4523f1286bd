#pragma once

// Shared pieces of the download tests: recorded events, file entries, the
// retry schedule without its pauses and the launcher log's messages.

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/bridge.hpp"
#include "support/file_test_support.hpp"
#include "update/download.hpp"

namespace velmor::testing {

struct RecordingEvents final : bridge::EventSink {
    std::mutex lock;
    std::vector<std::pair<std::string, Json>> events;
    void emit(std::string_view event, Json payload) override {
        std::scoped_lock hold(lock);
        events.emplace_back(std::string(event), std::move(payload));
    }
};

inline update::FileEntry standalone_entry(std::string version, std::string hash, std::uint64_t size) {
    return update::FileEntry{.os = "standalone",
                             .version = std::move(version),
                             .url = {},
                             .size = size,
                             .hash = std::move(hash),
                             .changelog = {}};
}

// The real schedule's number of retries, or another, with no pauses between them.
constexpr update::RetrySchedule retries_without_pauses(int retries) {
    return {.retries = retries,
            .quick_retry_bytes = 1 << 20,
            .first_pause = std::chrono::milliseconds(0),
            .longest_pause = std::chrono::milliseconds(0),
            .longest_retry_after = std::chrono::milliseconds(0),
            .low_speed = {}};
}

// Requests a stop once `condition` holds, looked at every few milliseconds,
// so that a download that would never end fails its test instead of hanging it.
class StopWhen {
public:
    explicit StopWhen(std::function<bool()> condition)
        : watcher_([this, condition = std::move(condition)](std::stop_token finished) {
              while (!finished.stop_requested() && !condition())
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              if (!finished.stop_requested()) stop_.request_stop();
          }) {}
    [[nodiscard]] std::stop_token token() const { return stop_.get_token(); }

private:
    std::stop_source stop_;
    std::jthread watcher_;  // last: stopped and joined before the source goes
};

// The messages of the launcher log's lines, without their time and level.
inline std::vector<std::string> logged_messages(const std::filesystem::path& game_folder) {
    std::vector<std::string> messages;
    std::string text = read_bytes(game_folder / "launcher.log");
    if (text == "<missing>") return messages;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        constexpr std::string_view level = "] [INFO] ";
        auto at = line.find(level);
        messages.push_back(at == std::string::npos ? line : line.substr(at + level.size()));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return messages;
}

}  // namespace velmor::testing
