#include "host/launcher_commands.hpp"

#include <gtest/gtest.h>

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
    auto table = host::launcher_commands();
    ASSERT_EQ(table.names().size(), std::size(expected));
    for (const auto& command : expected) {
        const auto* entry = table.find(command.name);
        ASSERT_NE(entry, nullptr) << command.name;
        EXPECT_EQ(entry->runs_on, command.runs_on) << command.name;
        std::vector<std::string_view> keys;
        for (const auto& argument : entry->arguments) keys.push_back(argument.key);
        EXPECT_EQ(keys, command.keys) << command.name;
    }
}

}  // namespace
}  // namespace velmor
