// What the store does with files it did not write: broken records, entries
// that are no regular file, files far too large, and permissions too wide.

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "support/file_test_support.hpp"

namespace velmor::store {
namespace {

using velmor::testing::folder_entries;
using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

namespace fs = std::filesystem;

// Record 2 lacks createdAt, so the whole list fails to read even though record 1 is complete; the
// save test expects exactly these bytes kept aside.
const char* const one_bad_record =
    R"([{"id": "1", "username": "kept", "passwordHash": "U2FsdGVkX1+a", "quickLaunch": false, "createdAt": "t"},)"
    R"( {"id": "2", "username": "no date", "passwordHash": "U2FsdGVkX1+b", "quickLaunch": true}])";

// Puts something at `path` that is no readable record file.
struct HostileEntry {
    const char* name;
    // Any ASSERT inside make returns from that lambda only, not from the test that called it.
    void (*make)(const fs::path& path);
};

// Each entry would stall or swamp a plain read: opening a FIFO waits for a writer, /dev/zero never
// ends, a folder is no file, and 16 << 20 spaces plus the two brackets make 16777218 bytes, just
// over 16 MiB.
const HostileEntry hostile_entries[] = {
    {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
    {"a file over 16 MiB", [](const fs::path& path) { write_bytes(path, "[" + std::string(16 << 20, ' ') + "]"); }},
};

// Runs `read` on another thread and gives up after a while, so that a read
// that blocks fails the test instead of hanging it.
template <class Read>
bool finishes_soon(Read read) {
    // The promise is shared so that a detached thread that is still blocked can set it after this
    // function has returned on timeout; it keeps the promise alive by holding a copy of the
    // pointer.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([read, done] {
        read();
        done->set_value();
    }).detach();
    // At most five seconds; a thread still blocked after that is left detached and never joined.
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

class HostileFilesTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
    // Paths come from the store's own path functions, so each test writes exactly where the store
    // reads.
    fs::path config = config_file_path(folder.path());
    fs::path characters = characters_file_path(folder.path());
};

TEST_F(HostileFilesTest, EntriesThatAreNoSmallRegularFileReadAsMissingWithoutBlocking) {
    for (const auto& entry : hostile_entries) {
        // Both files get the same kind of entry in one round, so a single read pass covers
        // get_config and get_characters.
        entry.make(config);
        entry.make(characters);
        // The folder path is copied into the lambda because a blocked thread may outlive this
        // fixture and its folder member.
        const fs::path data_folder = folder.path();
        EXPECT_TRUE(finishes_soon([data_folder] {
            EXPECT_EQ(get_config(data_folder).closeDelay, 5);
            EXPECT_TRUE(get_characters(data_folder).empty());
        })) << entry.name
            << " blocked the read";
        // remove_all also clears a folder entry; on the symlink it removes the link itself and
        // leaves /dev/zero alone.
        fs::remove_all(config);
        fs::remove_all(characters);
    }
}

TEST_F(HostileFilesTest, SaveKeepsTheBytesOfAFileThatDidNotReadBesideIt) {
    struct Case {
        const char* name;
        fs::path path;
        std::string old_bytes;
        // The store calls the notice with the path of each copy it keeps before replacing a file.
        std::expected<void, std::string> (*save)(const fs::path&, const KeptCopyNotice&);
    };
    auto save_new_config = [](const fs::path& data_folder, const KeptCopyNotice& notice) {
        return save_config(data_folder, Config{true, true, 9}, notice);
    };
    auto save_new_characters = [](const fs::path& data_folder, const KeptCopyNotice& notice) {
        return save_characters(data_folder, {{"3", "new", "U2FsdGVkX1+c", false, "t"}}, notice);
    };
    // Each old content fails to read in its own way: a missing field, cut-off JSON, an object
    // where a list belongs, closeDelay 300 out of range, a lone 0xff byte that is no UTF-8, and
    // bytes after a NUL. All of them must be kept aside.
    const Case cases[] = {
        {"one record without createdAt", characters, one_bad_record, save_new_characters},
        {"characters that are no JSON", characters, "[{\"id\": \"1\",", save_new_characters},
        {"characters as an object", characters, R"({"characters": []})", save_new_characters},
        {"a closeDelay out of range", config, R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 300})",
         save_new_config},
        {"settings that are not UTF-8", config, "{\"closeOnLaunch\": true, \"x\": \"\xff\"}", save_new_config},
        {"settings followed by a NUL byte and garbage", config,
         std::string(R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 5})") + '\0' + "tail kept",
         save_new_config},
    };
    for (const auto& c : cases) {
        write_bytes(c.path, c.old_bytes);
        std::vector<fs::path> noticed;
        auto saved = c.save(folder.path(), [&](const fs::path& kept) { noticed.push_back(kept); });
        ASSERT_TRUE(saved) << c.name << ": " << saved.error();

        ASSERT_EQ(noticed.size(), 1u) << c.name;
        EXPECT_EQ(noticed[0].parent_path(), folder.path()) << c.name;
        // The kept name is the file's name plus .damaged- and a suffix the test leaves open.
        EXPECT_TRUE(noticed[0].filename().string().starts_with(c.path.filename().string() + ".damaged-")) << noticed[0];
        EXPECT_EQ(read_bytes(noticed[0]), c.old_bytes) << c.name;
        // A kept copy gets owner read and write only, like the stored files themselves.
        EXPECT_EQ(fs::status(noticed[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.name;
        EXPECT_NE(read_bytes(c.path), c.old_bytes) << c.name << ": the new content is saved";
        // Exactly two entries also shows that nothing else written during the save was left
        // behind.
        EXPECT_EQ(folder_entries(folder.path()).size(), 2u) << c.name << ": the file and its kept copy, nothing else";
        // Both are removed so the next case starts from an empty folder, as the entry count above
        // needs.
        fs::remove(noticed[0]);
        fs::remove(c.path);
    }
}

TEST_F(HostileFilesTest, SaveKeepsAnEntryThatIsNoRecordFileAsideAndNeverTouchesAGoodOne) {
    for (const auto& entry : hostile_entries) {
        // A folder in the way makes the save fail and stays where it is.
        if (std::string_view(entry.name) == "a folder") continue;
        entry.make(characters);
        std::vector<fs::path> noticed;
        auto saved = save_characters(folder.path(), {}, [&](const fs::path& kept) { noticed.push_back(kept); });
        ASSERT_TRUE(saved) << entry.name << ": " << saved.error();
        ASSERT_EQ(noticed.size(), 1u) << entry.name;
        // symlink_status checks the kept entry itself, so a moved link to /dev/zero counts
        // whatever it points at.
        EXPECT_TRUE(fs::exists(fs::symlink_status(noticed[0]))) << entry.name;
        // The empty list is saved as the two bytes [].
        EXPECT_EQ(read_bytes(characters), "[]") << entry.name;
        // remove_all because the kept entry may be a FIFO, a link or a large file.
        fs::remove_all(noticed[0]);
        fs::remove(characters);
    }

    // A file that reads, or none at all, is replaced with nothing kept.
    int notices = 0;
    auto count = [&](const fs::path&) { ++notices; };
    // The first save creates config.json and the second replaces a config that reads; then
    // characters.json is created. No call may report a kept copy.
    ASSERT_TRUE(save_config(folder.path(), Config{}, count));
    ASSERT_TRUE(save_config(folder.path(), Config{true, true, 2}, count));
    ASSERT_TRUE(save_characters(folder.path(), {}, count));
    EXPECT_EQ(notices, 0);
    // Only the two stored files remain, so no .damaged- copy is left from the loop above.
    EXPECT_EQ(folder_entries(folder.path()), (std::vector<std::string>{"characters.json", "config.json"}));
}

TEST_F(HostileFilesTest, StoredFilesAreTheOwnersAloneAndAreTightenedWhenWider) {
    const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
    ASSERT_TRUE(save_config(folder.path(), Config{}));
    ASSERT_TRUE(save_characters(folder.path(), {}));
    EXPECT_EQ(fs::status(config).permissions(), owner_only);
    EXPECT_EQ(fs::status(characters).permissions(), owner_only);

    // That is 0646 on config and 0777 on characters, both wider than 0600.
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read | fs::perms::others_write);
    fs::permissions(characters, fs::perms::all);
    // Saving again must narrow both back to 0600.
    ASSERT_TRUE(save_config(folder.path(), Config{}));
    ASSERT_TRUE(save_characters(folder.path(), {}));
    EXPECT_EQ(fs::status(config).permissions(), owner_only);
    EXPECT_EQ(fs::status(characters).permissions(), owner_only);
}

}  // namespace
}  // namespace velmor::store
