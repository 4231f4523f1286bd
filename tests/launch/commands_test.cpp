#include "launch/commands.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace velmor::launch {
namespace {

// Foreground commands need none of these; a background call would fail the test.
struct NoThreads final : bridge::EventSink, bridge::MainThread, bridge::TaskRunner {
    void emit(std::string_view, Json) override { ADD_FAILURE() << "event sent"; }
    void post(std::function<void()>) override { ADD_FAILURE() << "work posted"; }
    void spawn(std::function<void(std::stop_token)>) override { ADD_FAILURE() << "task spawned"; }
};

class LaunchCommandsTest : public ::testing::Test {
protected:
    LaunchCommandsTest() { register_commands(table); }

    std::string rejection(std::string_view name, Json arguments) {
        std::optional<bridge::Answer> answer;
        bridge::Dispatcher(table, threads, threads, threads)
            .dispatch(name, std::move(arguments), [&](bridge::Answer a) { answer = std::move(a); });
        if (!answer) return "<no answer>";
        return answer->has_value() ? "<resolved " + (*answer)->dump() + ">" : answer->error();
    }

    bridge::CommandTable table;
    NoThreads threads;
};

TEST_F(LaunchCommandsTest, CallsReachTheLaunchFunctionsThroughTheBridge) {
    // The test program's folder stands in for the launcher folder, and it holds no client.jar.
    struct Case {
        const char* command;
        Json arguments;
        std::string answer;
    };
    const Case cases[] = {
        {"launch_client", {{"username", "alice"}, {"password", "s3cret"}}, "Client JAR not found"},
        {"launch_quick_play", {{"credentials", Json::array()}}, "Client JAR not found"},
        {"launch_quick_play", {{"credentials", Json::array({Json::array({"alice", "s3cret"})})}},
         "Client JAR not found"},
        {"launch_client", {{"username", "alice"}},
         "invalid args `password` for command `launch_client`: command launch_client missing required key password"},
        {"launch_quick_play", {{"credentials", {5}}},
         "invalid args `credentials` for command `launch_quick_play`: invalid type: integer `5`, expected struct "
         "QuickPlayCredentials"},
        {"launch_quick_play", {{"credentials", {{{"username", "alice"}}}}},
         "invalid args `credentials` for command `launch_quick_play`: missing field `password`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rejection(c.command, c.arguments), c.answer) << c.command << " " << c.arguments.dump();
    }
}

}  // namespace
}  // namespace velmor::launch
