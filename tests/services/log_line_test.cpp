#include <chrono>

#include <gtest/gtest.h>

#include "services/launcher_log.hpp"

namespace velmor::services {
namespace {

using namespace std::chrono;

struct StampCase {
    sys_time<milliseconds> time;
    std::string line;
};

TEST(LogLineTest, StampsTheTimeInUtcToTheMillisecond) {
    const StampCase cases[] = {
        {sys_days{1970y / January / 1}, "[1970-01-01T00:00:00.000Z] [INFO] start"},
        {sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms, "[2024-02-29T23:59:59.999Z] [INFO] start"},
        {sys_days{2000y / March / 1} + 7ms, "[2000-03-01T00:00:00.007Z] [INFO] start"},
        {sys_days{2038y / January / 19} + 3h + 14min + 8s, "[2038-01-19T03:14:08.000Z] [INFO] start"},
    };
    for (const auto& c : cases) EXPECT_EQ(log_line(c.time, "INFO", "start"), c.line) << c.line;
}

TEST(LogLineTest, KeepsLevelAndMessageAsGiven) {
    EXPECT_EQ(log_line(sys_days{2025y / December / 31}, "ERROR", "J\xC3\xB6r\xC3\xB0: line\nnext"),
              "[2025-12-31T00:00:00.000Z] [ERROR] J\xC3\xB6r\xC3\xB0: line\nnext");
}

}  // namespace
}  // namespace velmor::services
