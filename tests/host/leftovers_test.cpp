// At start the launcher removes what interrupted writes left behind, and nothing else.

#include "host/leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/partial_file.hpp"
#include "support/file_test_support.hpp"

namespace velmor::host {
namespace {

using velmor::testing::folder_entries;
using velmor::testing::write_bytes;

TEST(InterruptedWrites, StartRemovesTheirNewFilesAndLeavesEverythingElse) {
    velmor::testing::TemporaryFolder launcher("launcher");
    velmor::testing::TemporaryFolder data("data");
    // These are the launcher's own files plus four names close to a leftover's name. The test pins
    // down that none of them is removed.
    const char* const kept_in_launcher_folder[] = {
        "client.jar",
        "manifest.json",
        "launcher.log",
        "release-serial",
        "launcher-release-serial",
        "notes.txt.new-a1b2c3",       // not a file the launcher replaces
        "client.jar.new-a1b2c",       // not its naming
        "client.jar.new-A1B2C3",      // not its naming
        "client.jar.new-a1b2c3.bak",  // not its naming
    };
    for (const char* name : kept_in_launcher_folder) write_bytes(launcher / name, "keep");
    // Unfinished replacements of four different launcher files are all expected to go.
    for (const char* name : {"client.jar.new-a1b2c3", "manifest.json.new-000fff", "client.jar.new-4242",
                             "release-serial.new-5e5e5e", "launcher-release-serial.new-7a7a7a"}) {
        write_bytes(launcher / name, "partial");
    }
    write_bytes(data / "characters.json", "[]");
    // A damaged-file backup is not a leftover and must survive.
    write_bytes(data / "characters.json.damaged-20250101T000000Z", "[{");
    write_bytes(data / "characters.json.new-9f8e7d", "[{\"id\"");
    write_bytes(data / "config.json.new-123456", "{");
    // A folder of that name is none of the launcher's files either.
    std::filesystem::create_directory(data / "config.json.new-abcdef");

    // The launcher folder and the data folder are given separately, and each is checked against
    // its own files.
    remove_interrupted_writes(launcher.path(), data.path());

    std::vector<std::string> expected(std::begin(kept_in_launcher_folder), std::end(kept_in_launcher_folder));
    // folder_entries is compared to a sorted list, so it gives names in sorted order.
    std::ranges::sort(expected);
    EXPECT_EQ(folder_entries(launcher.path()), expected);
    EXPECT_EQ(folder_entries(data.path()),
              (std::vector<std::string>{"characters.json", "characters.json.damaged-20250101T000000Z",
                                        "config.json.new-abcdef"}));
}

TEST(InterruptedWrites, ANewFileThatAnotherLauncherIsWritingStays) {
    velmor::testing::TemporaryFolder launcher("launcher");
    velmor::testing::TemporaryFolder data("data");
    // The replacement keeps its new file open and unfinished while the removal runs.
    auto replacement = platform::FileReplacement::begin(launcher / "client.jar");
    ASSERT_TRUE(replacement) << replacement.error();
    ASSERT_TRUE(replacement->append("half a client"));

    // Another process, as a second launcher would be.
    pid_t child = ::fork();
    if (child == 0) {
        // The child runs the cleanup and exits at once, without running the parent's test
        // teardown.
        remove_interrupted_writes(launcher.path(), data.path());
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);

    // The one entry is the new file, because client.jar does not exist until the commit.
    ASSERT_EQ(folder_entries(launcher.path()).size(), 1u);
    // The commit succeeds only because the new file survived the other process's cleanup.
    ASSERT_TRUE(replacement->commit());
    EXPECT_EQ(velmor::testing::read_bytes(launcher / "client.jar"), "half a client");
}

TEST(InterruptedWrites, AnUnfinishedDownloadStaysUnlessNoAttemptCanUseIt) {
    using namespace std::chrono_literals;
    // The record gives the download's version, size, a 64-character hash and an empty validator.
    const std::string record =
        R"({"version": "2.3.0", "size": 3145728, "hash": ")" + std::string(64, 'a') + R"(", "validator": ""})";
    const std::vector<std::string> kept{"client.jar.partial", "client.jar.partial.json"};
    struct Case {
        const char* name;
        const char* record;  // nullptr: none
        std::chrono::hours age;
        std::vector<std::string> left;
    };
    // A download with a readable record is kept for a day but removed after more than a week. An
    // unreadable or missing record makes the partial file a leftover at once, and its record goes
    // with it.
    const Case cases[] = {
        {"a readable record, a day old", record.c_str(), 24h, kept},
        {"a readable record, more than a week old", record.c_str(), 24h * 8, {}},
        {"a record that does not read", "{\"version\": ", 0h, {}},
        {"no record", nullptr, 0h, {}},
    };
    for (const auto& c : cases) {
        velmor::testing::TemporaryFolder launcher("launcher");
        velmor::testing::TemporaryFolder data("data");
        write_bytes(launcher / "client.jar.partial", "the first bytes");
        if (c.record) write_bytes(launcher / "client.jar.partial.json", c.record);
        // The age is set on the partial file, not on the record, so that file's modification time
        // decides staleness.
        std::filesystem::last_write_time(launcher / "client.jar.partial",
                                         std::filesystem::file_time_type::clock::now() - c.age);

        // Each case gets fresh folders, so no leftover of one case affects the next.
        remove_interrupted_writes(launcher.path(), data.path());
        EXPECT_EQ(folder_entries(launcher.path()), c.left) << c.name;
    }
}

TEST(InterruptedWrites, AnUnfinishedDownloadThatAnotherLauncherIsWritingStays) {
    velmor::testing::TemporaryFolder launcher("launcher");
    velmor::testing::TemporaryFolder data("data");
    // The open PartialFile stands for a download that is still being written, before its record
    // exists.
    auto partial = platform::PartialFile::open(launcher / "client.jar.partial");
    ASSERT_TRUE(partial) << partial.error();
    ASSERT_TRUE(partial->append("the first bytes"));

    pid_t child = ::fork();
    if (child == 0) {
        remove_interrupted_writes(launcher.path(), data.path());
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);

    // Its record is not written yet, which would make it a leftover otherwise.
    EXPECT_EQ(folder_entries(launcher.path()), std::vector<std::string>{"client.jar.partial"});
}

}  // namespace
}  // namespace velmor::host
