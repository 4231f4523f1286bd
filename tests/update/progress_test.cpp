/*
 * Checks ProgressMeter with time points supplied by the test, so no real time passes. It tests how
 * often add returns an event, and the percentage, speed and eta that each event reports.
 */
#include "update/progress.hpp"

#include <gtest/gtest.h>

namespace velmor::update {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressMeter::Clock;

constexpr std::uint64_t mebibyte = 1024 * 1024;

TEST(ProgressMeter, TinyPiecesGiveAtMostTwentyEventsASecondWithPercentageNeverGoingBack) {
    const Clock::time_point start{};
    ProgressMeter meter(1'000'000, start);
    std::vector<Json> events;
    // One byte every 100 microseconds: ten thousand pieces in a second.
    for (int piece = 1; piece <= 10'000; ++piece) {
        // 100 bytes every 100 microseconds: 10,000 pieces reach the total of 1,000,000 bytes at
        // exactly one second.
        if (auto event = meter.add(100, start + piece * 100us)) events.push_back(*event);
    }
    // finish returns an event directly, not an optional, so the last report is never throttled
    // away.
    events.push_back(meter.finish(start + 1s));

    // Between 10 and 21 events in one second: at most twenty from add, plus the one from finish.
    EXPECT_LE(events.size(), 21u);
    EXPECT_GE(events.size(), 10u);
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_GE(events[i]["percentage"], events[i - 1]["percentage"]) << "event " << i;
    }
    // The speed is 1,000,000 bytes in one second divided by 1024, which is 976.5625 and is
    // reported as 976.56.
    EXPECT_EQ(events.back(), Json::parse(R"({"percentage": 100, "speed": 976.56, "eta": 0})"));
}

TEST(ProgressMeter, ReportsShareSpeedAndWholeSecondsLeft) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> total;
        std::uint64_t pieces;  // one mebibyte every 100 ms
        Json expected;
    };
    // Each piece is a mebibyte 100 ms after the last, so the speed is 10 MiB a second, 10240 in
    // KiB. Five pieces of ten MiB give 50 percent and 0.5 s left, rounded up to 1. Ten pieces of
    // thirty give 33 percent and 20 MiB left at 10 a second, which is 2 s. With no total, both
    // share and eta are 0. Five pieces against a total of two are capped at 100.
    const Case cases[] = {
        {"half of ten mebibytes at ten per second", 10 * mebibyte, 5,
         Json::parse(R"({"percentage": 50, "speed": 10240.0, "eta": 1})")},
        {"a third, with an ETA rounded up", 30 * mebibyte, 10,
         Json::parse(R"({"percentage": 33, "speed": 10240.0, "eta": 2})")},
        {"unknown total: no share and no ETA", std::nullopt, 5,
         Json::parse(R"({"percentage": 0, "speed": 10240.0, "eta": 0})")},
        {"more bytes than announced: capped at 100", 2 * mebibyte, 5,
         Json::parse(R"({"percentage": 100, "speed": 10240.0, "eta": 0})")},
    };
    for (const auto& c : cases) {
        const Clock::time_point start{};
        ProgressMeter meter(c.total, start);
        std::optional<Json> last;
        for (std::uint64_t piece = 1; piece <= c.pieces; ++piece) {
            // Only the last event is compared, since the meter may withhold some.
            if (auto event = meter.add(mebibyte, start + piece * 100ms)) last = event;
        }
        EXPECT_EQ(last, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace velmor::update
