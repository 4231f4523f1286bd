/*
 * Tests host::launcher_commands in two ways. The first checks the table's exact set of command
 * names, with each command's thread and argument keys. The second sends commands through a
 * bridge::Dispatcher whose threads all run inline. It then checks that configuration goes to the
 * context's data folder, and that the log and the client lookup use its game folder.
 */
#include "host/launcher_commands.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"
#include "support/inline_threads.hpp"

namespace velmor {
namespace {

using bridge::RunsOn;

// Network and keyring commands run in the background so that the window stays
// responsive; everything else runs in order on the main thread.
TEST(LauncherCommands, TableHoldsTheTwelveCommandsWithTheirKeysAndThreads) {
    struct Expected {
        std::string_view name;
        RunsOn runs_on;
        std::vector<std::string_view> keys;
    } expected[] = {
        {"check_for_updates", RunsOn::Background, {}},
        {"download_update", RunsOn::Background, {"updateInfo"}},
        {"fetch_updates", RunsOn::Background, {}},
        {"get_characters", RunsOn::Foreground, {}},
        {"get_config", RunsOn::Foreground, {}},
        {"get_credential_key", RunsOn::Background, {}},
        {"launch_client", RunsOn::Foreground, {"username", "password"}},
        {"launch_quick_play", RunsOn::Foreground, {"credentials"}},
        {"open_url", RunsOn::Foreground, {"url"}},
        {"save_characters", RunsOn::Foreground, {"characters"}},
        {"save_config", RunsOn::Foreground, {"config"}},
        {"write_log", RunsOn::Foreground, {"message"}},
    };
    auto table = host::launcher_commands(LauncherContext{});
    // Comparing the count first means an extra, unexpected command fails the test even when all
    // twelve expected ones are found.
    ASSERT_EQ(table.names().size(), std::size(expected));
    for (const auto& command : expected) {
        const auto* entry = table.find(command.name);
        ASSERT_NE(entry, nullptr) << command.name;
        EXPECT_EQ(entry->runs_on, command.runs_on) << command.name;
        std::vector<std::string_view> keys;
        // The keys are compared in order, so the order of a command's arguments is part of what is
        // checked.
        for (const auto& argument : entry->arguments) keys.push_back(argument.key);
        EXPECT_EQ(keys, command.keys) << command.name;
    }
}

TEST(LauncherCommands, FilesGoToTheContextsFolders) {
    velmor::testing::TemporaryFolder folder;
    LauncherContext context{.data_folder = folder / "data", .game_folder = folder / "game"};
    auto table = host::launcher_commands(context);
    velmor::testing::InlineThreads threads;
    // InlineThreads serves as the event sink, the main thread and the workers, so each answer
    // arrives before dispatch returns.
    bridge::Dispatcher dispatcher(table, threads, threads, threads);
    auto call = [&](std::string_view name, Json arguments) {
        // If no answer arrives at all, the placeholder stays and the comparison fails.
        std::string answer = "<no answer>";
        // A success is written as its JSON dump, and a failure as its error text.
        dispatcher.dispatch(name, std::move(arguments), [&](bridge::Answer a) { answer = a ? a->dump() : a.error(); });
        return answer;
    };

    // A command that returns nothing answers with JSON null.
    EXPECT_EQ(call("save_config", {{"config", {true, true, 9}}}), "null");
    EXPECT_EQ(call("write_log", {{"message", "hello"}}), "null");
    // With an empty game folder there is no client to start, so the error names the folder that
    // was searched.
    EXPECT_EQ(call("launch_client", {{"username", ""}, {"password", ""}}),
              "Client JAR not found in " + context.game_folder.string());
    // Only config.json appears in the data folder, which shows that the log written above went
    // elsewhere.
    EXPECT_EQ(velmor::testing::folder_entries(context.data_folder), std::vector<std::string>{"config.json"});
    // Each logged message ends with a newline.
    EXPECT_EQ(velmor::testing::read_bytes(context.game_folder / "launcher.log"), "hello\n");
}

}  // namespace
}  // namespace velmor
