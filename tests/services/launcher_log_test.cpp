/*
 * Tests for `write_log`, which appends one message plus a newline to the log file at the path
 * `log_file_path` gives for a game folder. They check that missing folders are created, that
 * earlier contents are kept, and that failures come back as errors naming the failed step, the
 * system error and the game folder. They also check that a symbolic link at the log path is
 * refused without being followed. The last test goes through the command table that
 * `register_launcher_log` fills, to check how bad arguments are rejected.
 */
#include "services/launcher_log.hpp"

#include <gtest/gtest.h>

#include "foundation/bridge.hpp"
#include "services/commands.hpp"
#include "support/file_size_limit.hpp"
#include "support/file_test_support.hpp"
#include "support/inline_threads.hpp"

namespace velmor::services {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

// Each test gets a fresh temporary folder, and `log` is the log path for that folder; no test
// expects the file to exist until it is written.
class LauncherLogTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
    std::filesystem::path log = log_file_path(folder.path());
};

TEST_F(LauncherLogTest, FirstEntryCreatesTheLog) {
    ASSERT_TRUE(write_log(folder.path(), "[2024-05-01T10:00:00.000Z] [INFO] Launcher started"));
    EXPECT_EQ(read_bytes(log), "[2024-05-01T10:00:00.000Z] [INFO] Launcher started\n");
}

TEST_F(LauncherLogTest, EntriesAreAppendedUnchangedAfterEarlierRuns) {
    write_bytes(log, "from an earlier run\n");
    const std::string messages[] = {"one", "", "two\nlines", "J\xC3\xB6r\xC3\xB0 \xF0\x9F\x90\x89 \r\t\x01"};
    // Messages are stored verbatim with one newline appended. The empty message adds a lone
    // newline, and the embedded newline and escaped bytes are neither escaped nor trimmed.
    for (const auto& message : messages) ASSERT_TRUE(write_log(folder.path(), message)) << message;
    EXPECT_EQ(read_bytes(log),
              "from an earlier run\none\n\ntwo\nlines\nJ\xC3\xB6r\xC3\xB0 \xF0\x9F\x90\x89 \r\t\x01\n");
}

TEST_F(LauncherLogTest, MissingGameFolderIsMadeForTheOwnerAlone) {
    auto game_folder = folder.path() / "share" / "VelmorLauncher";
    ASSERT_TRUE(write_log(game_folder, "first"));
    EXPECT_EQ(read_bytes(game_folder / "launcher.log"), "first\n");
    // Both the game folder and its parent were missing before the write, so each created level is
    // expected to carry exactly owner permissions.
    for (const auto& made : {game_folder, game_folder.parent_path()}) {
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
    }
}

TEST_F(LauncherLogTest, FailuresNameTheStepAndTheSystemError) {
    write_bytes(folder.path() / "not-a-folder", "x");
    std::filesystem::create_directories(folder.path() / "log-is-a-folder" / "launcher.log");
    struct Case {
        std::filesystem::path game_folder;
        const char* error;
    };
    // A plain file as a path component gives os error 20, and a folder at the log's own path gives
    // 21. The suffix after " in " is the game folder passed in, not the log path.
    const Case cases[] = {
        {folder.path() / "not-a-folder", "Failed to open log file: Not a directory (os error 20)"},
        {folder.path() / "not-a-folder" / "below", "Failed to open log file: Not a directory (os error 20)"},
        {folder.path() / "log-is-a-folder", "Failed to open log file: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto written = write_log(c.game_folder, "entry");
        ASSERT_FALSE(written) << c.game_folder;
        EXPECT_EQ(written.error(), c.error + (" in " + c.game_folder.string())) << c.game_folder;
    }
}

TEST_F(LauncherLogTest, ALinkInPlaceOfTheLogIsRefusedNotFollowed) {
    auto outside = folder.path() / "outside.txt";
    write_bytes(outside, "someone else's file\n");
    struct Case {
        const char* name;
        std::filesystem::path target;
    };
    const Case cases[] = {
        {"a link to an existing file", outside},
        {"a dangling link", folder.path() / "created-through-the-link.txt"},
    };
    for (const auto& c : cases) {
        // The link from the previous case must go first, since `create_symlink` fails if the path
        // already exists.
        std::filesystem::remove(log);
        std::filesystem::create_symlink(c.target, log);
        auto written = write_log(folder.path(), "entry");
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), "Failed to open log file: Too many levels of symbolic links (os error 40) in " +
                                       folder.path().string())
            << c.name;
    }
    // After both cases the outside file is unchanged and the dangling target was never created, so
    // neither link was followed.
    EXPECT_EQ(read_bytes(outside), "someone else's file\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "created-through-the-link.txt"));
}

TEST_F(LauncherLogTest, WriteStoppedByTheFileSizeLimitReportsTheWriteFailure) {
    write_bytes(log, "0123456789\n");
    // The limit of 11 equals the 11 bytes already in the log, so opening succeeds but appending
    // fails. The error therefore names the write step and the log keeps its earlier bytes.
    std::string error = velmor::testing::run_with_file_size_limit(11, [&] {
        auto written = write_log(folder.path(), "does not fit");
        return written ? std::string("<written>") : written.error();
    });
    EXPECT_EQ(error, "Failed to write to log file: File too large (os error 27) in " + folder.path().string());
    EXPECT_EQ(read_bytes(log), "0123456789\n");
}

TEST_F(LauncherLogTest, BridgeRefusesAMessageThatIsNotText) {
    bridge::CommandTable table;
    register_launcher_log(table, {.game_folder = folder.path()});
    const auto* command = table.find("write_log");
    ASSERT_NE(command, nullptr);
    velmor::testing::InlineThreads events;
    // An integer where the `message` string belongs is rejected during argument decoding, with an
    // error naming both the argument and the command.
    auto answer = command->run(Json{{"message", 5}}, events, {});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "invalid args `message` for command `write_log`: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace velmor::services
