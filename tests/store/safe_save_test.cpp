// A save replaces its file whole or not at all. The tests run as root, where
// permissions stop nothing, so the failures come from a file size limit, a data
// folder that is a regular file, and a folder standing where the file belongs.

#include <algorithm>

#include <gtest/gtest.h>

#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "support/file_size_limit.hpp"
#include "support/file_test_support.hpp"

namespace velmor::store {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

using SaveResult = std::expected<void, std::string>;

// One row per stored file: its name, how the store finds it, old bytes that read, and a save that
// writes other content.
struct StoreFile {
    const char* name;
    std::filesystem::path (*path)(const std::filesystem::path& data_folder);
    std::string old_bytes;
    SaveResult (*save)(const std::filesystem::path& data_folder);
};

// Two full characters make the new characters file well over the 16-byte limit used below.
const std::vector<Character> new_characters = {
    {"1714557600000", "first", "U2FsdGVkX1+first", true, "2024-05-01T10:00:00.000Z"},
    {"1714557600001", "second", "U2FsdGVkX1+second", false, "2024-05-01T10:00:00.001Z"},
};

// The old config has closeDelay 12 and the save writes 3, so the replaced file is sure to differ
// from old_bytes.
const StoreFile store_files[] = {
    {"config.json", config_file_path, "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": true,\n  \"closeDelay\": 12\n}",
     [](const std::filesystem::path& folder) {
         return save_config(folder, Config{false, true, 3});
     }},
    {"characters.json", characters_file_path,
     "[\n  {\n    \"id\": \"1\",\n    \"username\": \"kept\",\n    \"passwordHash\": \"x\",\n"
     "    \"quickLaunch\": false,\n    \"createdAt\": \"t\"\n  }\n]",
     [](const std::filesystem::path& folder) { return save_characters(folder, new_characters); }},
};

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Names are sorted, so the comparisons do not depend on the order in which the directory lists
    // them.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

class SafeSaveTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
};

TEST_F(SafeSaveTest, WriteStoppedByTheFileSizeLimitKeepsTheOldFileWhole) {
    for (const auto& file : store_files) {
        write_bytes(file.path(folder.path()), file.old_bytes);
        // The save runs in a forked child limited to 16 bytes per file, so the new content stops
        // partway as on a full disk, while this process keeps no limit.
        std::string error = velmor::testing::run_with_file_size_limit(16, [&] {
            auto saved = file.save(folder.path());
            return saved ? std::string("<saved>") : saved.error();
        });
        // The write fails with EFBIG's text, which the child sends back through its pipe.
        EXPECT_EQ(error, "File too large (os error 27)") << file.name;
        EXPECT_EQ(read_bytes(file.path(folder.path())), file.old_bytes) << file.name;
        // Only the original name remains, so the half-written new file was removed and the old one
        // was not replaced.
        EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{file.name}) << "the new file must be removed";
        // Removed so the next row starts from an empty folder.
        std::filesystem::remove(file.path(folder.path()));
    }
}

TEST_F(SafeSaveTest, DataFolderThatIsARegularFileFailsWithTheSystemText) {
    auto not_a_folder = folder.path() / "VelmorLauncher";
    write_bytes(not_a_folder, "a file, not a folder");
    for (const auto& file : store_files) {
        // The regular file itself is passed as the data folder, so each save must fail rather than
        // write beside it.
        auto saved = file.save(not_a_folder);
        ASSERT_FALSE(saved) << file.name;
        EXPECT_EQ(saved.error(), "Not a directory (os error 20)") << file.name;
        EXPECT_EQ(read_bytes(not_a_folder), "a file, not a folder");
    }
    // Reads through the same path fall back to the defaults: closeDelay 5 and no characters.
    EXPECT_EQ(get_config(not_a_folder).closeDelay, 5);
    EXPECT_TRUE(get_characters(not_a_folder).empty());
}

TEST_F(SafeSaveTest, FolderStandingWhereTheFileBelongsIsLeftInPlace) {
    for (const auto& file : store_files) {
        auto in_the_way = file.path(folder.path());
        // A directory with content sits at the file's path; the save must fail with EISDIR's text
        // and leave that content as it was.
        std::filesystem::create_directory(in_the_way);
        write_bytes(in_the_way / "inside", "kept");
        auto saved = file.save(folder.path());
        ASSERT_FALSE(saved) << file.name;
        EXPECT_EQ(saved.error(), "Is a directory (os error 21)") << file.name;
        EXPECT_EQ(read_bytes(in_the_way / "inside"), "kept") << file.name;
        EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{file.name}) << "the new file must be removed";
        std::filesystem::remove_all(in_the_way);
    }
    // A directory at config.json's path reads as missing, so the defaults come back.
    EXPECT_EQ(get_config(folder.path()).closeDelay, 5);
}

TEST_F(SafeSaveTest, ReplacedFileKeepsThePermissionsTheUserGaveIt) {
    for (const auto& file : store_files) {
        auto path = file.path(folder.path());
        write_bytes(path, file.old_bytes);
        // Set to 0600 before the save; the replacing file must end up with the same mode.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        ASSERT_TRUE(file.save(folder.path())) << file.name;
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file.name;
        EXPECT_NE(read_bytes(path), file.old_bytes) << file.name;
    }
}

}  // namespace
}  // namespace velmor::store
