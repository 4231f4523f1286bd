#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "foundation/record.hpp"

namespace velmor::update {

// Turns the bytes of a download into "download-progress" payloads
// (`percentage`, `speed` in KB/s, `eta` in seconds) at a bounded rate, however
// small the pieces are. `percentage` never goes back.
class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds interval{50};

    // `total` is the expected size of the body, when known.
    ProgressMeter(std::optional<std::uint64_t> total, Clock::time_point start);

    // Goes on from `held` bytes, the part of the file already at hand, when a
    // transfer starts or starts again; the speed counts only what arrives
    // from now on, and `percentage` stays where it was until passed.
    void restart_at(std::uint64_t held, Clock::time_point now);
    // Counts a piece; gives a payload when one is due.
    [[nodiscard]] std::optional<Json> add(std::uint64_t bytes, Clock::time_point now);
    // The payload for the end of the body: 100 percent, nothing left to wait for.
    [[nodiscard]] Json finish(Clock::time_point now);

private:
    [[nodiscard]] Json payload(int percentage, std::int64_t eta_seconds) const;
    void measure_speed(Clock::time_point now);

    std::optional<std::uint64_t> total_;
    std::uint64_t received_ = 0;
    std::uint64_t received_at_last_event_ = 0;
    Clock::time_point last_event_;
    double bytes_per_second_ = 0;
    bool speed_measured_ = false;
    int percentage_ = 0;
};

}  // namespace velmor::update
