/*
 * Tests the command dispatcher: exact-name lookup, reading named arguments from a JSON object into
 * typed parameters, the text of each failure, and when foreground and background commands run and
 * answer. ManualThreads queues posted work and spawned tasks instead of running them, so each test
 * chooses when background work happens with run_all. It also records emitted events as text.
 * BridgeTest registers the commands for each test and lists in `ran` the commands that actually
 * ran.
 */
#include "foundation/bridge.hpp"

#include <deque>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/test_records.hpp"

namespace velmor {
namespace {

using bridge::Answer;
using bridge::RunsOn;

// Collects posted work and background tasks so that a test decides when they run.
struct ManualThreads final : bridge::MainThread, bridge::TaskRunner, bridge::EventSink {
    std::deque<std::function<void()>> main_queue;
    std::deque<std::function<void()>> tasks;
    std::vector<std::string> events;

    void post(std::function<void()> work) override { main_queue.push_back(std::move(work)); }
    // Each spawned task captures a token of this source, so a later request_stop is seen by tasks
    // still waiting in the queue.
    std::stop_source closing;

    void spawn(std::function<void(std::stop_token)> task) override {
        tasks.push_back([task = std::move(task), stop = closing.get_token()] { task(stop); });
    }
    void emit(std::string_view event, Json payload) override {
        events.push_back(std::string(event) + " " + payload.dump());
    }
    // Runs tasks before main-thread work and loops until both deques are empty, since running an
    // item can queue more, such as a task posting its answer. Each item is moved out and popped
    // before it runs.
    void run_all() {
        while (!tasks.empty() || !main_queue.empty()) {
            auto& queue = tasks.empty() ? main_queue : tasks;
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        table.add(bridge::command("write_log", RunsOn::Foreground, bridge::arguments<std::string>("message"),
                                  [this](const std::string& message) -> std::expected<void, std::string> {
                                      ran.push_back("write_log " + message);
                                      return {};
                                  }));
        table.add(bridge::command("get_config", RunsOn::Foreground, bridge::no_arguments(),
                                  []() -> std::expected<Json, std::string> { return Json::object(); }));
        table.add(bridge::command(
            "pair", RunsOn::Foreground, bridge::arguments<std::string, testing::Sample>("first", "second"),
            [this](const std::string& first, const testing::Sample&) -> std::expected<void, std::string> {
                ran.push_back("pair " + first);
                return {};
            }));
        table.add(bridge::command("fails", RunsOn::Foreground, bridge::no_arguments(),
                                  []() -> std::expected<void, std::string> {
                                      return std::unexpected("Failed to open log file: No space (os error 28)");
                                  }));
        table.add(bridge::command("throws", RunsOn::Foreground, bridge::no_arguments(),
                                  []() -> std::expected<void, std::string> { throw std::runtime_error("boom"); }));
        table.add(bridge::command("download", RunsOn::Background, bridge::arguments<testing::Inner>("info"),
                                  [this](bridge::EventSink& events,
                                         const testing::Inner& info) -> std::expected<testing::Inner, std::string> {
                                      ran.push_back("download " + info.name);
                                      events.emit("download-progress", Json{{"percentage", 50}});
                                      return info;
                                  }));
        // Answers whether the launcher was closing when the command ran.
        auto stopping = [](std::stop_token stop) -> std::expected<Json, std::string> { return stop.stop_requested(); };
        // One handler registered as a background and as a foreground command, so a test can show
        // that only the background one sees the workers' stop request.
        table.add(bridge::command("check", RunsOn::Background, bridge::no_arguments(), stopping));
        table.add(bridge::command("get_state", RunsOn::Foreground, bridge::no_arguments(), stopping));
    }

    // Holds an answer only when the dispatcher gave it before returning; an empty optional means
    // it will come later.
    std::optional<Answer> call(std::string_view name, Json arguments) {
        std::optional<Answer> answer;
        dispatcher.dispatch(name, std::move(arguments), [&](Answer a) { answer = std::move(a); });
        return answer;
    }

    // Folds each outcome into one comparable string: the error text itself, "<resolved ...>" with
    // the JSON for success, or "<no answer>".
    std::string rejection(std::string_view name, Json arguments) {
        auto answer = call(name, std::move(arguments));
        if (!answer) return "<no answer>";
        return answer->has_value() ? "<resolved " + (*answer)->dump() + ">" : answer->error();
    }

    bridge::CommandTable table;
    ManualThreads threads;
    // Declared after table and threads, so both exist when it is built; one ManualThreads object
    // serves as main thread, task runner and event sink.
    bridge::Dispatcher dispatcher{table, threads, threads, threads};
    std::vector<std::string> ran;
};

// Lookup is case-sensitive, and a missing key, a wrong type or null is reported under the
// argument's name. With several arguments, the first unreadable one is named. A returned error and
// a thrown exception's message both arrive as the bare rejection text.
TEST_F(BridgeTest, RejectsUnknownNamesAndBadArgumentsWithTheirTexts) {
    struct Case {
        std::string_view command;
        Json arguments;
        std::string_view error;
    } cases[] = {
        {"launch_game", Json::object(), "command launch_game not found"},
        {"GET_CONFIG", Json::object(), "command GET_CONFIG not found"},
        {"write_log", Json::object(),
         "invalid args `message` for command `write_log`: command write_log missing required key message"},
        {"write_log", Json{{"message", 5}},
         "invalid args `message` for command `write_log`: invalid type: integer `5`, expected a string"},
        {"write_log", Json{{"message", nullptr}},
         "invalid args `message` for command `write_log`: invalid type: null, expected a string"},
        {"pair", Json{{"second", Json::object()}},
         "invalid args `first` for command `pair`: command pair missing required key first"},
        {"pair", Json{{"first", "a"}, {"second", Json{{"enabled", true}}}},
         "invalid args `second` for command `pair`: missing field `items`"},
        {"pair", Json{{"first", "a"}, {"second", "x"}},
         "invalid args `second` for command `pair`: invalid type: string \"x\", expected struct Sample"},
        {"fails", Json::object(), "Failed to open log file: No space (os error 28)"},
        {"throws", Json::object(), "boom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rejection(c.command, c.arguments), c.error) << c.command << " " << c.arguments.dump();
    }
    EXPECT_TRUE(ran.empty()) << "a refused call must not run its command";
}

// Keys a command does not declare are ignored rather than refused; a void command resolves to
// null.
TEST_F(BridgeTest, RunsForegroundCommandsAtOnceAndIgnoresExtraKeys) {
    EXPECT_EQ(rejection("write_log", Json{{"message", "hello"}, {"extra", {1, 2}}}), "<resolved null>");
    EXPECT_EQ(rejection("get_config", Json{{"unused", true}}), "<resolved {}>");
    EXPECT_EQ(ran, std::vector<std::string>{"write_log hello"});
}

// Dispatch only queues the task. run_all then runs it, which reads the arguments, runs the command
// and emits its progress event, and then runs the main-thread work that delivers the answer.
TEST_F(BridgeTest, AnswersBackgroundCommandsFromTheMainThreadAfterTheirEvents) {
    std::vector<std::string> order;
    dispatcher.dispatch("download", Json{{"info", {{"size", 7}, {"name", "client"}}}}, [&](Answer answer) {
        order.push_back("answer " + (answer ? answer->dump() : answer.error()));
    });
    EXPECT_TRUE(order.empty()) << "a background command answers later";
    EXPECT_TRUE(ran.empty()) << "its arguments are read inside the task";

    threads.run_all();
    EXPECT_EQ(ran, std::vector<std::string>{"download client"});
    EXPECT_EQ(threads.events, std::vector<std::string>{R"(download-progress {"percentage":50})"});
    EXPECT_EQ(order, std::vector<std::string>{R"(answer {"name":"client","size":7})"});
}

// The first check runs before any stop and sees false. The second is dispatched, then stop is
// requested before run_all, so its task sees true. get_state, running in the foreground, still
// answers false at once.
TEST_F(BridgeTest, HandsTheWorkersStopRequestToBackgroundCommandsOnly) {
    std::vector<std::string> answers;
    auto record = [&](Answer answer) { answers.push_back(answer ? answer->dump() : answer.error()); };
    dispatcher.dispatch("check", Json::object(), record);
    threads.run_all();
    dispatcher.dispatch("check", Json::object(), record);
    threads.closing.request_stop();
    threads.run_all();
    dispatcher.dispatch("get_state", Json::object(), record);
    EXPECT_EQ(answers, (std::vector<std::string>{"false", "true", "false"}));
}

// A missing argument of a background command yields no answer until the task runs.
TEST_F(BridgeTest, ReportsBackgroundArgumentErrorsFromTheTask) {
    std::optional<Answer> answer;
    dispatcher.dispatch("download", Json::object(), [&](Answer a) { answer = std::move(a); });
    EXPECT_FALSE(answer);
    threads.run_all();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error(),
              "invalid args `info` for command `download`: command download missing required key info");
}

// Passes an argument read that already failed. Commands with arguments report it under their first
// argument's name, a command without arguments ignores it and runs, and an unknown name is still
// not found.
TEST_F(BridgeTest, AnswersACallWhoseArgumentsCannotBeRead) {
    struct Case {
        std::string_view command;
        std::string_view answer;
    } cases[] = {
        {"write_log", "invalid args `message` for command `write_log`: nested deeper than 512 levels"},
        {"pair", "invalid args `first` for command `pair`: nested deeper than 512 levels"},
        {"get_config", "<resolved {}>"},
        {"nope", "command nope not found"},
    };
    for (const auto& c : cases) {
        std::optional<Answer> answer;
        dispatcher.dispatch(c.command, record::ReadResult<Json>(std::unexpected("nested deeper than 512 levels")),
                            [&](Answer a) { answer = std::move(a); });
        ASSERT_TRUE(answer) << c.command;
        EXPECT_EQ(*answer ? "<resolved " + (*answer)->dump() + ">" : answer->error(), c.answer) << c.command;
    }
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace velmor
