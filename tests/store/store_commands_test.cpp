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

// Each test owns a command table whose data folder lies two levels below a temporary folder; call
// reads its answer right after dispatch, so it relies on InlineThreads finishing the command
// before dispatch returns.
class StoreCommandsTest : public ::testing::Test {
protected:
    // The body runs after every member is initialised, so data_folder, which is declared later, is
    // already set here.
    StoreCommandsTest() { register_commands(table, {.data_folder = data_folder}); }

    // The resolved JSON text, or the rejection's text.
    std::string call(std::string_view name, const Json& arguments) {
        // This stays "<no answer>" if the callback is never called.
        std::string answer = "<no answer>";
        // A resolved answer is dumped as compact JSON, and a rejection gives its error text
        // unchanged.
        dispatcher.dispatch(name, arguments, [&](bridge::Answer a) { answer = a ? a->dump() : a.error(); });
        return answer;
    }

    velmor::testing::TemporaryFolder folder;
    // .config does not exist at first, so the first save must create two folder levels.
    std::filesystem::path data_folder = folder.path() / ".config" / "VelmorLauncher";
    bridge::CommandTable table;
    testing::InlineThreads threads;
    // The same InlineThreads serves all three thread roles the dispatcher takes.
    bridge::Dispatcher dispatcher{table, threads, threads, threads};
};

TEST_F(StoreCommandsTest, FirstRunAnswersDefaultsAndCreatesNothing) {
    // The unused argument is ignored. The defaults are closeOnLaunch false, autoUpdate true and
    // closeDelay 5.
    EXPECT_EQ(call("get_config", Json{{"unused", 1}}), R"({"closeOnLaunch":false,"autoUpdate":true,"closeDelay":5})");
    EXPECT_EQ(call("get_characters", Json::object()), "[]");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / ".config"));
}

TEST_F(StoreCommandsTest, SavedSettingsAndCharactersAreReadBackWithoutUnknownKeys) {
    // The first save makes the data folder and the folder above it.
    EXPECT_EQ(call("save_config", Json{{"config", {{"closeOnLaunch", true}, {"autoUpdate", true}, {"theme", "dark"}}}}),
              "null");
    // The missing closeDelay is filled in as 5 and the unknown theme is dropped. The file is
    // written with two-space indents, while the answer below is compact.
    EXPECT_EQ(read_bytes(data_folder / "config.json"),
              "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": true,\n  \"closeDelay\": 5\n}");
    EXPECT_EQ(call("get_config", Json::object()), R"({"closeOnLaunch":true,"autoUpdate":true,"closeDelay":5})");

    // The second character is an array in field order, and the first carries an extra note key.
    // Both read back as objects with only the five fields.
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
    // Refusals in turn: -1 lies outside u8's 0 to 255, the key settings is no config, quickLaunch
    // comes as a string, and characters comes as a map.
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
    // Each refused call is checked by its exact text; the files are compared only after every case
    // has run.
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.command, Json::parse(c.arguments)), c.error) << c.arguments;
    }
    // The old bytes, though unreadable as settings, are untouched, so a refused save writes
    // nothing at all.
    EXPECT_EQ(read_bytes(data_folder / "config.json"), "old config");
    EXPECT_EQ(read_bytes(data_folder / "characters.json"), "old characters");
}

TEST_F(StoreCommandsTest, SavingOverAFileThatDidNotReadKeepsItAndTheLogSaysWhere) {
    std::filesystem::create_directories(data_folder);
    const std::string old_bytes =
        R"([{"id": "1", "username": "lost?", "passwordHash": "c2FsdA==", "quickLaunch": true}])";
    write_bytes(data_folder / "characters.json", old_bytes);
    // The missing createdAt makes the whole list unreadable, so the page sees an empty list.
    EXPECT_EQ(call("get_characters", Json::object()), "[]");

    // Saving the empty list over it must move the unread bytes to a characters.json.damaged- copy.
    EXPECT_EQ(call("save_characters", Json{{"characters", Json::array()}}), "null");
    EXPECT_EQ(read_bytes(data_folder / "characters.json"), "[]");
    std::filesystem::path kept;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder)) {
        if (entry.path().filename().string().starts_with("characters.json.damaged-")) kept = entry.path();
    }
    ASSERT_FALSE(kept.empty()) << "the old characters must be kept";
    EXPECT_EQ(read_bytes(kept), old_bytes);

    // The host writes its note where the page's lines go: the launcher log beside the executable.
    std::string log = read_bytes(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "launcher.log");
    // Searching back from size minus 2 skips the final newline, so rfind lands on the newline
    // before the last line; for "a\nb\n" it finds index 1 and the last line is "b\n".
    auto last_line = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_TRUE(last_line.ends_with("] [ERROR] A stored file did not read; its old content was kept as " +
                                    kept.string() + "\n"))
        << last_line;
}

// Two launchers on one data folder, as two portable copies in other folders
// have: each page saves its whole list, and neither may drop what the other saved.
TEST_F(StoreCommandsTest, ALauncherSavingItsListKeepsWhatAnotherLauncherSavedMeanwhile) {
    // The second launcher has its own game folder, so its log goes to other copy/launcher.log
    // while it shares the data folder.
    const std::filesystem::path other_game_folder = folder.path() / "other copy";
    bridge::CommandTable other_table;
    register_commands(other_table, {.data_folder = data_folder, .game_folder = other_game_folder});
    // The second dispatcher uses the same inline threads, so its calls also finish before
    // other_call returns.
    bridge::Dispatcher other{other_table, threads, threads, threads};
    auto other_call = [&](std::string_view name, const Json& arguments) {
        std::string answer = "<no answer>";
        other.dispatch(name, arguments, [&](bridge::Answer a) { answer = a ? a->dump() : a.error(); });
        return answer;
    };
    // Every character gets the same cipher text unless a test passes its own.
    auto character = [](const char* name, const char* cipher_text = "c2FsdA==") {
        return Json{{"id", name},
                    {"username", name},
                    {"passwordHash", cipher_text},
                    {"quickLaunch", false},
                    {"createdAt", "t"}};
    };
    auto list = [](std::initializer_list<Json> characters) { return Json{{"characters", Json(characters)}}; };
    // Renders the stored file as username/passwordHash pairs in file order, which shows both the
    // merge order and whose cipher text won.
    auto stored_names = [&] {
        std::string text;
        for (const auto& c : Json::parse(read_bytes(data_folder / "characters.json"))) {
            text += (text.empty() ? "" : " ") + c["username"].get<std::string>() + "/" +
                    c["passwordHash"].get<std::string>();
        }
        return text;
    };
    auto other_log = [&] { return read_bytes(other_game_folder / "launcher.log"); };

    // The other launcher reads only aldric. The first then adds brenna, and the other saves cael
    // without having seen brenna. The result keeps brenna, after the other launcher's own list.
    ASSERT_EQ(call("save_characters", list({character("aldric")})), "null");
    ASSERT_EQ(other_call("get_characters", Json::object()),
              R"([{"id":"aldric","username":"aldric","passwordHash":"c2FsdA==","quickLaunch":false,"createdAt":"t"}])");
    EXPECT_EQ(call("save_characters", list({character("aldric"), character("brenna")})), "null");
    EXPECT_EQ(other_call("save_characters", list({character("aldric"), character("cael")})), "null");
    EXPECT_EQ(stored_names(), "aldric/c2FsdA== cael/c2FsdA== brenna/c2FsdA==");
    // A merge that loses nothing is logged at INFO level in the saving launcher's log.
    EXPECT_TRUE(other_log().ends_with(
        "] [INFO] Another launcher changed the saved characters since this one read them; its changes were kept\n"))
        << other_log();

    // Both change Aldric: the later save wins, and the list it overrules is kept beside the file.
    EXPECT_EQ(call("save_characters", list({character("aldric", "Zmlyc3Q="), character("brenna")})), "null");
    // Read before the other save, so the kept copy can be compared byte for byte.
    const std::string first_launchers_file = read_bytes(data_folder / "characters.json");
    EXPECT_EQ(other_call("save_characters", list({character("aldric", "c2Vjb25k"), character("cael")})), "null");
    EXPECT_EQ(stored_names(), "aldric/c2Vjb25k cael/c2FsdA== brenna/c2FsdA==");
    std::filesystem::path kept;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder)) {
        if (entry.path().filename().string().starts_with("characters.json.replaced-")) kept = entry.path();
    }
    ASSERT_FALSE(kept.empty()) << "the overruled list must be kept";
    // The overruled file is kept whole, as characters.json.replaced-, with the first launcher's
    // aldric.
    EXPECT_EQ(read_bytes(kept), first_launchers_file);
    EXPECT_TRUE(
        other_log().ends_with("] [ERROR] Another launcher changed the saved characters since this one read "
                              "them; where both changed a character this one's change was saved, and the "
                              "other launcher's list was kept as " +
                              kept.string() + "\n"))
        << other_log();
}

}  // namespace
}  // namespace velmor::store
