#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "log_line_cases.hpp"
#include "services/launcher_log.hpp"

namespace velmor::services {
namespace {

using namespace std::chrono;

// The same cases as the page's own log lines: the host writes its lines as the page does.
TEST(LogLineTest, WritesEachLineAsThePageDoes) {
    auto cases = nlohmann::json::parse(log_line_cases_json).at("cases");
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        sys_time<milliseconds> time{milliseconds{c.at("time").get<std::int64_t>()}};
        auto line = c.at("line").get<std::string>();
        EXPECT_EQ(log_line(time, c.at("level").get<std::string>(), c.at("message").get<std::string>()), line) << line;
    }
}

}  // namespace
}  // namespace velmor::services
