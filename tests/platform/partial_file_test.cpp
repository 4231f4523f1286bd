/*
 * Tests PartialFile, a file written across several opens. append grows it, read hands its bytes to
 * a callback in pieces, clear empties it, install_as moves it over a target, and remove deletes
 * it. While one PartialFile is open its path is in use, so a second open and remove_unless_in_use
 * both refuse. The expected error texts come from describe_system_error applied to the platform's
 * refusal codes.
 */
#include "platform/partial_file.hpp"

#include <gtest/gtest.h>

#include "platform/refusal_codes.hpp"
#include "platform/system_error.hpp"
#include "support/file_test_support.hpp"

namespace velmor::platform {
namespace {

using velmor::testing::folder_entries;
using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

// Bytes that fill several of the pieces a read hands over.
std::string several_pieces_of_bytes() {
    // 200 KiB spans several read pieces. Byte i+256 always differs from byte i, because i/251
    // grows by 1 or 2 across 256 positions, so a duplicated or skipped piece would change the
    // content.
    std::string bytes(200 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::string read_whole(const PartialFile& file) {
    std::string bytes;
    auto read = file.read([&](std::string_view piece) { bytes.append(piece); });
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(read) << read.error();
    return bytes;
}

class PartialFileTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder{"partial"};
    std::filesystem::path path = folder / "client.jar.partial";
};

TEST_F(PartialFileTest, GrowsAcrossOpensAndReadsBackWhole) {
    const std::string first = several_pieces_of_bytes();
    {
        auto file = PartialFile::open(path);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->size(), 0u);
        ASSERT_TRUE(file->append(first));
    }
    // Reopening after the scope closed continues at the end of what was written.
    auto file = PartialFile::open(path);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->size(), first.size());
    ASSERT_TRUE(file->append("and the rest"));
    // "and the rest" is 12 bytes.
    EXPECT_EQ(file->size(), first.size() + 12);
    // EXPECT_TRUE with == keeps a failure from printing two 200 KiB strings.
    EXPECT_TRUE(read_whole(*file) == first + "and the rest");
}

TEST_F(PartialFileTest, ClearDropsEveryByteAndTheNextAppendStartsTheFile) {
    auto file = PartialFile::open(path);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->append(several_pieces_of_bytes()));
    ASSERT_TRUE(file->clear());
    EXPECT_EQ(file->size(), 0u);
    EXPECT_EQ(read_whole(*file), "");
    ASSERT_TRUE(file->append("fresh"));
    EXPECT_EQ(read_whole(*file), "fresh");
    // An on-disk size of 5 shows that clear truncated the file rather than only resetting the
    // count.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

TEST_F(PartialFileTest, InstallReplacesTheTargetWholeAndLeavesNoPartial) {
    // Built from UTF-8 explicitly: a path from a plain string is read in the
    // ANSI code page by some C libraries.
    auto target = folder.path() / std::filesystem::path(u8"cli\u00e9nt \u9f8d.jar");
    write_bytes(target, "an earlier client, longer than nothing");
    const std::string bytes = several_pieces_of_bytes();
    auto file = PartialFile::open(path);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->append(bytes));

    auto installed = file->install_as(target);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_TRUE(read_bytes(target) == bytes);
    // Only the target remains; the partial file was moved into its place.
    EXPECT_EQ(folder_entries(folder.path()).size(), 1u) << "only the target";
}

TEST_F(PartialFileTest, RemoveTakesTheFileAway) {
    auto file = PartialFile::open(path);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->append("given up"));
    file->remove();
    // After remove, size reports 0.
    EXPECT_EQ(file->size(), 0u);
    EXPECT_TRUE(folder_entries(folder.path()).empty());
}

TEST_F(PartialFileTest, AnOpenFileIsInUseForEveryoneElse) {
    {
        auto file = PartialFile::open(path);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(file->append("being written"));

        // The first PartialFile is still open in this scope.
        auto second = PartialFile::open(path);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), describe_system_error(velmor::testing::refusal_codes::locked_file()));
        // A file in use is not removed, and its content stays.
        EXPECT_FALSE(remove_unless_in_use(path));
        EXPECT_EQ(read_bytes(path), "being written");
    }
    // The first file was closed when the scope ended.
    EXPECT_TRUE(remove_unless_in_use(path));
    EXPECT_TRUE(folder_entries(folder.path()).empty());
    // A file that is not there counts as removed.
    EXPECT_TRUE(remove_unless_in_use(path)) << "a file that is not there is gone";
}

TEST_F(PartialFileTest, AFolderAtThePathIsRefusedAndStays) {
    write_bytes(path / "inside", "kept");
    auto file = PartialFile::open(path);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), describe_system_error(velmor::testing::refusal_codes::folder_opened_as_file()));
    // A folder at the path is not removed, and its contents stay.
    EXPECT_FALSE(remove_unless_in_use(path));
    EXPECT_EQ(read_bytes(path / "inside"), "kept");
}

}  // namespace
}  // namespace velmor::platform
