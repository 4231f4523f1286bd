// The store's commands through the real bridge, with the data folder in a
// temporary one.

#include "store/commands.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"
#include "support/inline_threads.hpp"

namespace velmor::store {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

class StoreCommandsTest : public ::testing::Test {
protected:
    StoreCommandsTest() { register_commands(table, {.data_folder = data_folder}); }

    // The resolved JSON text, or the rejection's text.
    std::string call(std::string_view name, const Json& arguments) {
        std::string answer = "<no answer>";
        dispatcher.dispatch(name, arguments, [&](bridge::Answer a) { answer = a ? a->dump() : a.error(); });
        return answer;
    }

    velmor::testing::TemporaryFolder folder;
    std::filesystem::path data_folder = folder.path() / ".config" / "VelmorLauncher";
    bridge::CommandTable table;
    testing::InlineThreads threads;
    bridge::Dispatcher dispatcher{table, threads, threads, threads};
};

TEST_F(StoreCommandsTest, FirstRunAnswersDefaultsAndCreatesNothing) {
    EXPECT_EQ(call("get_config", Json{{"unused", 1}}), R"({"closeOnLaunch":false,"autoUpdate":true,"closeDelay":5})");
    EXPECT_EQ(call("get_characters", Json::object()), "[]");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ".config"));
}

TEST_F(StoreCommandsTest, SavedSettingsAndCharactersAreReadBackWithoutUnknownKeys) {
    // The first save makes the data folder and the folder above it.
    EXPECT_EQ(call("save_config", Json{{"config", {{"closeOnLaunch", true}, {"autoUpdate", true}, {"theme", "dark"}}}}),
              "null");
    EXPECT_EQ(read_bytes(data_folder / "config.json"),
              "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": true,\n  \"closeDelay\": 5\n}");
    EXPECT_EQ(call("get_config", Json::object()), R"({"closeOnLaunch":true,"autoUpdate":true,"closeDelay":5})");

    Json characters = Json::parse(R"([
        {"id": "1", "username": "Zoë", "passwordHash": "c2FsdA==", "quickLaunch": true, "createdAt": "t", "note": "x"},
        ["2", "second", "", false, "u"]])");
    EXPECT_EQ(call("save_characters", Json{{"characters", characters}}), "null");
    EXPECT_EQ(call("get_characters", Json::object()),
              R"([{"id":"1","username":"Zoë","passwordHash":"c2FsdA==","quickLaunch":true,"createdAt":"t"},)"
              R"({"id":"2","username":"second","passwordHash":"","quickLaunch":false,"createdAt":"u"}])");
}

TEST_F(StoreCommandsTest, InvalidArgumentsAreRefusedAndNothingIsWritten) {
    std::filesystem::create_directories(data_folder);
    write_bytes(data_folder / "config.json", "old config");
    write_bytes(data_folder / "characters.json", "old characters");
    struct Case {
        const char* command;
        const char* arguments;
        const char* error;
    };
    const Case cases[] = {
        {"save_config", R"({"config": {"closeOnLaunch": true, "autoUpdate": true, "closeDelay": -1}})",
         "invalid args `config` for command `save_config`: invalid value: integer `-1`, expected u8"},
        {"save_config", R"({"settings": {}})",
         "invalid args `config` for command `save_config`: command save_config missing required key config"},
        {"save_characters",
         R"({"characters": [{"id": "1", "username": "a", "passwordHash": "p", "quickLaunch": "true",)"
         R"( "createdAt": "t"}]})",
         "invalid args `characters` for command `save_characters`: invalid type: string \"true\", expected a boolean"},
        {"save_characters", R"({"characters": {}})",
         "invalid args `characters` for command `save_characters`: invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.command, Json::parse(c.arguments)), c.error) << c.arguments;
    }
    EXPECT_EQ(read_bytes(data_folder / "config.json"), "old config");
    EXPECT_EQ(read_bytes(data_folder / "characters.json"), "old characters");
}

}  // namespace
}  // namespace velmor::store
