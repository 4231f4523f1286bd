#pragma once

// How slow a download may be before its attempts count as failed. Without a
// floor, a site that trickles a byte a second, or cuts every answer after a
// byte, would keep a download going for weeks.

#include <chrono>
#include <cstdint>
#include <string>

namespace velmor::update {

// The least that a download must keep: `bytes_per_second` on average, over
// every `over` of a transfer and from one attempt that got somewhere to the
// next, pauses included.
struct LowSpeedLimit {
    std::uint64_t bytes_per_second = 1024;
    std::chrono::milliseconds over{60000};
};

// "less than 1 KB/s for 60 s": why a transfer was ended for its pace.
[[nodiscard]] std::string too_slow_description(const LowSpeedLimit& limit);

// The pace of one transfer: each span of `limit.over` must bring at least the
// limit's worth of bytes.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    TransferPace(const LowSpeedLimit& limit, Clock::time_point start);

    // Counts bytes that arrived; true when a span has ended that brought too few.
    [[nodiscard]] bool too_slow_after(std::uint64_t bytes, Clock::time_point now);

private:
    LowSpeedLimit limit_;
    Clock::time_point span_start_;
    std::uint64_t span_bytes_ = 0;
};

// Whether the attempts of one download get anywhere. Only bytes that the
// partial file keeps count, and only past the furthest byte it has held in
// this download: bytes taken again from the start of the file, after a site
// sent it whole, bring nothing new. An attempt makes headway when the new
// bytes since the last headway come to the limit's pace over the time since
// then, pauses and failed attempts included.
class Headway {
public:
    using Clock = std::chrono::steady_clock;

    Headway(const LowSpeedLimit& limit, std::uint64_t held, Clock::time_point start);

    struct Attempt {
        bool made_headway = false;
        // Bytes past the furthest held before the attempt.
        std::uint64_t new_bytes = 0;
    };
    // Judges the attempt that has just ended, leaving `held` bytes in the partial file.
    [[nodiscard]] Attempt judge(std::uint64_t held, Clock::time_point now);

private:
    LowSpeedLimit limit_;
    std::uint64_t furthest_ = 0;
    // The furthest byte and the time at the last headway, or at the start.
    std::uint64_t mark_bytes_ = 0;
    Clock::time_point mark_time_;
};

}  // namespace velmor::update
