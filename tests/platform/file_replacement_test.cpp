/*
 * Exercises the whole-file replacement helpers. replace_file writes a file in one step, while
 * FileReplacement builds new content that takes the target's place only on commit.
 * remove_interrupted_replacements clears working files that earlier runs left behind, and
 * keep_under_second_name saves a target's bytes beside it. Checks on folder_entries make sure no
 * working file survives a finished or dropped replacement.
 */
#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"

namespace velmor::platform {
namespace {

using velmor::testing::folder_entries;
using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

class FileReplacementTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder{"replace"};
};

TEST_F(FileReplacementTest, ReplacesTheWholeFileUnderANonAsciiName) {
    // Built from UTF-8 explicitly: a path from a plain string is read in the
    // ANSI code page by some C libraries.
    auto target = folder.path() / std::filesystem::path(u8"J\u00f6r\u00f0 \u9f8d.json");
    // The old content is longer than the new, so any leftover tail bytes would show if the target
    // were not replaced whole.
    write_bytes(target, "old content that is longer than the new one");
    ASSERT_TRUE(replace_file(target, "new"));
    EXPECT_EQ(read_bytes(target), "new");
    // A single entry means no working file is left beside the target.
    EXPECT_EQ(folder_entries(folder.path()).size(), 1u);
}

TEST_F(FileReplacementTest, DroppedReplacementLeavesTheTargetAndNoNewFile) {
    auto target = folder / "config.json";
    write_bytes(target, "kept");
    {
        auto replacement = FileReplacement::begin(target);
        ASSERT_TRUE(replacement);
        ASSERT_TRUE(replacement->append("never committed"));
    }
    // The replacement was dropped at the end of the scope without commit.
    EXPECT_EQ(read_bytes(target), "kept");
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"config.json"});
}

TEST_F(FileReplacementTest, LeftoversOfTheNamedTargetsGoButAReplacementInProgressStays) {
    // Leftovers are named "<named target>.new-<hex digits>". Each kept name fails one part of
    // that: "backup" is not hex, other.json is not a named target, and "0a1b2g" holds a 'g'.
    const std::vector<std::string> left = {"config.json.new-0a1b2c", "config.json.new-4242",
                                           "characters.json.new-ffffff"};
    const std::vector<std::string> kept = {"config.json", "config.json.new-backup", "other.json.new-0a1b2c",
                                           "config.json.new-0a1b2g"};
    for (const auto& name : left) write_bytes(folder / name, "interrupted");
    for (const auto& name : kept) write_bytes(folder / name, "not a leftover");

    auto in_progress = FileReplacement::begin(folder / "characters.json");
    ASSERT_TRUE(in_progress);
    ASSERT_TRUE(in_progress->append("being written"));
    remove_interrupted_replacements(folder.path(), {"config.json", "characters.json"});

    auto remaining = folder_entries(folder.path());
    for (const auto& name : left) EXPECT_EQ(std::ranges::count(remaining, name), 0) << name;
    for (const auto& name : kept) EXPECT_EQ(std::ranges::count(remaining, name), 1) << name;
    // The extra entry is in_progress's working file, which must survive the cleanup.
    EXPECT_EQ(remaining.size(), kept.size() + 1) << "the replacement in progress is kept";
    // Commit still works after the cleanup has run.
    ASSERT_TRUE(in_progress->commit());
    EXPECT_EQ(read_bytes(folder / "characters.json"), "being written");
}

TEST_F(FileReplacementTest, SecondNameKeepsTheOldBytesThroughAReplacement) {
    auto target = folder / "characters.json";
    write_bytes(target, "unreadable but precious");
    write_bytes(folder / "characters.json.corrupt", "an earlier copy");

    // "characters.json.corrupt" already exists and is not overwritten; the next free name ends in
    // "-1".
    auto kept = keep_under_second_name(target, ".corrupt");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->filename(), "characters.json.corrupt-1");
    ASSERT_TRUE(replace_file(target, "{}"));
    // The saved copy still holds the old bytes after the target has been replaced.
    EXPECT_EQ(read_bytes(*kept), "unreadable but precious");
    EXPECT_EQ(read_bytes(folder / "characters.json.corrupt"), "an earlier copy");
}

}  // namespace
}  // namespace velmor::platform
