/*
 * Judges a download's pace in two ways. TransferPace splits one transfer into spans of at least
 * `limit.over` and reports the first span that brings too few bytes. Headway judges each ended
 * attempt by the furthest byte held, and moves its mark only on headway, so pauses and failed
 * attempts count against the pace. Both turn the limit into bytes through bytes_due.
 */
#include "update/download_pace.hpp"

#include <algorithm>

#include "update/retry.hpp"  // duration_text

namespace velmor::update {
namespace {

// Bytes that `limit` asks for over `span`.
double bytes_due(const LowSpeedLimit& limit, std::chrono::steady_clock::duration span) {
    // A double, so a span that ran long owes more: 1024 bytes/s over 60.5 s asks for 61952 bytes.
    return static_cast<double>(limit.bytes_per_second) * std::chrono::duration<double>(span).count();
}

}  // namespace

// 2048 reads "2 KB/s"; 1500, not a multiple of 1024, reads "1500 bytes/s".
std::string too_slow_description(const LowSpeedLimit& limit) {
    // A kilobyte of 1024 bytes, as the progress events count them.
    std::string pace = limit.bytes_per_second % 1024 == 0 ? std::to_string(limit.bytes_per_second / 1024) + " KB/s"
                                                          : std::to_string(limit.bytes_per_second) + " bytes/s";
    return "less than " + pace + " for " + duration_text(limit.over);
}

TransferPace::TransferPace(const LowSpeedLimit& limit, Clock::time_point start) : limit_(limit), span_start_(start) {}

bool TransferPace::too_slow_after(std::uint64_t bytes, Clock::time_point now) {
    span_bytes_ += bytes;
    // A span is judged only once it has lasted `limit.over`, so a slow first minute is never ended
    // early.
    if (now - span_start_ < limit_.over) return false;
    if (static_cast<double>(span_bytes_) < bytes_due(limit_, now - span_start_)) return true;
    // The span brought enough, so a new one starts now, counting from zero.
    span_start_ = now;
    span_bytes_ = 0;
    return false;
}

Headway::Headway(const LowSpeedLimit& limit, std::uint64_t held, Clock::time_point start)
    : limit_(limit), furthest_(held), mark_bytes_(held), mark_time_(start) {}

Headway::Attempt Headway::judge(std::uint64_t held, Clock::time_point now) {
    Attempt attempt;
    // No byte past the furthest, as after a restart from the first byte: no headway, and the mark
    // stays, so time keeps counting.
    if (held <= furthest_) return attempt;
    attempt.new_bytes = held - furthest_;
    furthest_ = held;
    // At 1024 bytes/s, 30000 new bytes after 20 s beat the 20480 due and move the mark; after 30
    // s, 30720 are due and the mark stays, though `furthest_` still advances.
    attempt.made_headway = static_cast<double>(furthest_ - mark_bytes_) >= bytes_due(limit_, now - mark_time_);
    if (attempt.made_headway) {
        mark_bytes_ = furthest_;
        mark_time_ = now;
    }
    return attempt;
}

}  // namespace velmor::update
