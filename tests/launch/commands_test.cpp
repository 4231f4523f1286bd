/*
 * Tests that the launch commands registered in a bridge CommandTable reach the launch functions
 * through a Dispatcher, and that bad arguments are rejected with the bridge's messages. The
 * fixture registers the commands with its folder as both the game folder and the only runtime
 * folder. It dispatches with NoThreads as event sink, main thread and task runner, so a command
 * must answer within dispatch itself. rejection turns the answer into text: the error, or the
 * resolved value in angle brackets.
 */
#include "launch/commands.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "launch/launch_fixture.hpp"

namespace velmor::launch {
namespace {

// Foreground commands need none of these; a background call would fail the test.
struct NoThreads final : bridge::EventSink, bridge::MainThread, bridge::TaskRunner {
    // Each override only records a failure; none runs the work it is given.
    void emit(std::string_view, Json) override { ADD_FAILURE() << "event sent"; }
    void post(std::function<void()>) override { ADD_FAILURE() << "work posted"; }
    void spawn(std::function<void(std::stop_token)>) override { ADD_FAILURE() << "task spawned"; }
};

class LaunchCommandsTest : public testing::LauncherFolderTest {
protected:
    // The same folder is the game folder and the only place a Java runtime is looked for.
    LaunchCommandsTest() { register_commands(table, {.game_folder = folder, .java_runtime_folders = {folder}}); }

    std::string rejection(std::string_view name, Json arguments) {
        std::optional<bridge::Answer> answer;
        bridge::Dispatcher(table, threads, threads, threads)
            .dispatch(name, std::move(arguments), [&](bridge::Answer a) { answer = std::move(a); });
        // If dispatch never called back, the result is "<no answer>", which matches no expected
        // text.
        if (!answer) return "<no answer>";
        return answer->has_value() ? "<resolved " + (*answer)->dump() + ">" : answer->error();
    }

    bridge::CommandTable table;
    NoThreads threads;
};

TEST_F(LaunchCommandsTest, CallsReachTheLaunchFunctionsThroughTheBridge) {
    // With client.jar gone, a well-formed call reaches the launch and fails with its own message,
    // which tells it apart from a rejection by the bridge.
    std::filesystem::remove(folder / "client.jar");
    struct Case {
        const char* command;
        Json arguments;
        std::string answer;
    };
    const std::string not_found = "Client JAR not found in " + folder.string();
    // An empty credentials list and a single pair both reach the launch; a number, or an object
    // without password, fails while the arguments are decoded.
    const Case cases[] = {
        {"launch_client", {{"username", "alice"}, {"password", "s3cret"}}, not_found},
        {"launch_quick_play", {{"credentials", Json::array()}}, not_found},
        {"launch_quick_play", {{"credentials", Json::array({Json::array({"alice", "s3cret"})})}}, not_found},
        {"launch_client",
         {{"username", "alice"}},
         "invalid args `password` for command `launch_client`: command launch_client missing required key password"},
        {"launch_quick_play",
         {{"credentials", {5}}},
         "invalid args `credentials` for command `launch_quick_play`: invalid type: integer `5`, expected struct "
         "QuickPlayCredentials"},
        {"launch_quick_play",
         {{"credentials", {{{"username", "alice"}}}}},
         "invalid args `credentials` for command `launch_quick_play`: missing field `password`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rejection(c.command, c.arguments), c.answer) << c.command << " " << c.arguments.dump();
    }
}

TEST_F(LaunchCommandsTest, ClientStartsInTheContextsGameFolderWithItsRuntime) {
    ::testing::internal::CaptureStderr();
    // An empty password gives no switch; standard error is captured only to keep the launch's note
    // about Java out of the test output.
    EXPECT_EQ(rejection("launch_client", {{"username", "alice"}, {"password", ""}}), "<resolved null>");
    ::testing::internal::GetCapturedStderr();
    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    // The working folder comes from the context's game_folder.
    EXPECT_EQ(starts[0].working_folder, folder.string());
    EXPECT_EQ(starts[0].arguments,
              (std::vector<std::string>{"-Xmx2G", "-Xms512M", "-jar", archive(), "-username:alice"}));
}

}  // namespace
}  // namespace velmor::launch
