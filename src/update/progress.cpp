/*
 * Counts a download's bytes and, at most once per interval, turns the count into a payload holding
 * a percentage, a smoothed speed and an estimated time left. add and finish both call
 * measure_speed, which folds the bytes received since the last payload into the running speed and
 * moves the interval's start to now; restart_at moves that start without measuring.
 */
#include "update/progress.hpp"

#include <algorithm>
#include <cmath>

namespace velmor::update {
namespace {

constexpr double bytes_per_kilobyte = 1024.0;
// Weight of the latest interval in the smoothed speed: recent enough to follow
// a changing connection, steady enough that the ETA does not jump about.
constexpr double latest_weight = 0.3;

// Rounds to hundredths: 3.14159 becomes 3.14.
double two_decimals(double value) {
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

ProgressMeter::ProgressMeter(std::optional<std::uint64_t> total, Clock::time_point start)
    : total_(total && *total > 0 ? total : std::nullopt), last_event_(start) {}

std::optional<Json> ProgressMeter::add(std::uint64_t bytes, Clock::time_point now) {
    received_ += bytes;
    if (now - last_event_ < interval) return std::nullopt;
    measure_speed(now);

    std::int64_t eta = 0;
    if (total_) {
        // received_ is capped at the total so the share never passes 100: 750 of 1,000 bytes gives
        // 75, and the max keeps it from going back after a restart_at.
        auto share = static_cast<int>(std::min<std::uint64_t>(received_, *total_) * 100 / *total_);
        percentage_ = std::max(percentage_, share);
        if (received_ < *total_ && bytes_per_second_ > 0) {
            // For example, 4,000 bytes left at 1,500 bytes per second gives ceil(2.67) = 3
            // seconds; while the speed is 0, eta stays 0.
            eta = static_cast<std::int64_t>(std::ceil(static_cast<double>(*total_ - received_) / bytes_per_second_));
        }
    }
    return payload(percentage_, eta);
}

void ProgressMeter::restart_at(std::uint64_t held, Clock::time_point now) {
    received_ = held;
    received_at_last_event_ = held;
    last_event_ = now;
}

Json ProgressMeter::finish(Clock::time_point now) {
    // A zero-length interval would count as a speed of 0 and drag the average down, so it is not
    // measured.
    if (now > last_event_) measure_speed(now);
    percentage_ = 100;
    return payload(percentage_, 0);
}

void ProgressMeter::measure_speed(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - last_event_).count();
    double latest = seconds > 0 ? static_cast<double>(received_ - received_at_last_event_) / seconds : 0.0;
    // The first measurement is taken as it is; later ones blend 30% of the latest with 70% of the
    // old speed, so an old 1,000 and a latest 2,000 give 1,300.
    bytes_per_second_ = speed_measured_ ? latest_weight * latest + (1 - latest_weight) * bytes_per_second_ : latest;
    speed_measured_ = true;
    received_at_last_event_ = received_;
    last_event_ = now;
}

Json ProgressMeter::payload(int percentage, std::int64_t eta_seconds) const {
    return Json{{"percentage", percentage},
                {"speed", two_decimals(bytes_per_second_ / bytes_per_kilobyte)},
                {"eta", eta_seconds}};
}

}  // namespace velmor::update
