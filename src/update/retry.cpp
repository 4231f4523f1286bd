/*
 * Works out the wait before each download retry, formats such waits for messages, and sleeps
 * through one unless the download is stopped.
 */
#include "update/retry.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace velmor::update {

std::chrono::milliseconds RetrySchedule::pause_before(int retry,
                                                      std::optional<std::chrono::seconds> retry_after) const {
    if (retry_after) {
        return std::min(std::chrono::duration_cast<std::chrono::milliseconds>(*retry_after), longest_retry_after);
    }
    auto pause = first_pause;
    // Doubles once per retry after the first, stopping once the cap is reached: with the defaults,
    // retry 1 waits 1000 ms, 2 waits 2000, 3 waits 4000, and 4 and later wait 8000.
    for (int i = 1; i < retry && pause < longest_pause; ++i) pause *= 2;
    return std::min(pause, longest_pause);
}

std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

bool pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop) {
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock hold(lock);
    // Nothing else notifies: the wait ends with the pause or with the stop request.
    return !woken.wait_for(hold, stop, pause, [] { return false; }) && !stop.stop_requested();
}

}  // namespace velmor::update
