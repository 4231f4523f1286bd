#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "update/download_pace.hpp"

namespace velmor::update {

// How a download tries again after the network let it down. The pauses grow
// from `first_pause`, doubling up to `longest_pause`; a site that names its
// own wait (Retry-After) gets it, up to `longest_retry_after`. An attempt cut
// off after keeping `quick_retry_bytes` or more new bytes is followed at once:
// the link worked a moment ago, and most often only the connection was lost.
struct RetrySchedule {
    // Failures in a row, each without headway (see Headway), that are tried
    // again; an attempt with headway starts the count afresh.
    int retries = 5;
    std::uint64_t quick_retry_bytes = 1 << 20;
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds longest_pause{8000};
    std::chrono::milliseconds longest_retry_after{30000};
    // The slowest pace at which an attempt still counts: a transfer below it
    // is ended as a failed attempt, and attempts that keep less make no headway.
    LowSpeedLimit low_speed;

    // The pause before retry number `retry` (1 for the first).
    [[nodiscard]] std::chrono::milliseconds pause_before(int retry,
                                                         std::optional<std::chrono::seconds> retry_after) const;
};

// "8 s", or "250 ms" for a time that is no whole number of seconds.
[[nodiscard]] std::string duration_text(std::chrono::milliseconds duration);

// Waits for `pause`, or less if stop is requested meanwhile. Whether the
// whole pause passed.
[[nodiscard]] bool pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop);

}  // namespace velmor::update
