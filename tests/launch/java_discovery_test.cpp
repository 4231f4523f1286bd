/*
 * Checks how find_java_executable picks a Java program. The bundled layouts in `candidates` are
 * tried in order within each runtime folder, and the folders are tried in the order given. The
 * first entry that can be examined wins. The discover helper runs one search while capturing
 * standard error, so each test can check both the chosen path and the single line printed about
 * it. Layouts are built inside the fixture's fresh temporary folder, whose path holds a blank.
 */
#include "launch/java_discovery.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "launch/launch_fixture.hpp"

namespace velmor::launch {
namespace {

using testing::create_file;

// Bundled runtime layouts in the order they must be tried.
constexpr const char* candidates[] = {
    "jre/bin/java",       "resources/jre/bin/java",       "jre/windows/bin/java", "resources/jre/windows/bin/java",
    "jre/macos/bin/java", "resources/jre/macos/bin/java", "jre/linux/bin/java",   "resources/jre/linux/bin/java",
};

// The outcome of one search: the returned program and everything the search wrote to standard
// error.
struct Discovery {
    std::string java;
    std::string diagnostics;
};

Discovery discover(const std::vector<std::filesystem::path>& runtime_folders) {
    ::testing::internal::CaptureStderr();
    std::string java = find_java_executable(runtime_folders);
    return {java, ::testing::internal::GetCapturedStderr()};
}

using JavaDiscoveryTest = testing::TemporaryFolderTest;

TEST_F(JavaDiscoveryTest, EachLayoutWinsOverEveryLaterOne) {
    // Adding the candidates from the last to the first makes each new one the winner in turn.
    for (auto index = std::size(candidates); index-- > 0;) {
        create_file(folder / candidates[index]);
        auto expected = (folder / candidates[index]).string();
        auto found = discover({folder});
        EXPECT_EQ(found.java, expected) << candidates[index];
        EXPECT_EQ(found.diagnostics, "Found bundled JRE at: " + expected + "\n") << candidates[index];
    }
}

TEST_F(JavaDiscoveryTest, AnyEntryCountsButOneThatCannotBeExamined) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        const char* chosen;
    };
    // A folder named java counts as found, and so does a link to a file. A broken link cannot be
    // examined, so it is passed over and the next layout in order wins.
    const Case cases[] = {
        {"a folder named java", [](const auto& root) { std::filesystem::create_directories(root / "jre/bin/java"); },
         "jre/bin/java"},
        {"a link to a file",
         [](const auto& root) {
             create_file(root / "elsewhere/java");
             std::filesystem::create_directories(root / "jre/bin");
             std::filesystem::create_symlink(root / "elsewhere/java", root / "jre/bin/java");
         },
         "jre/bin/java"},
        {"a broken link, then a file",
         [](const auto& root) {
             std::filesystem::create_directories(root / "jre/bin");
             std::filesystem::create_symlink(root / "nowhere", root / "jre/bin/java");
             create_file(root / "resources/jre/bin/java");
         },
         "resources/jre/bin/java"},
    };
    for (const auto& c : cases) {
        // Each case gets its own root named after it, so no case can find another case's entries.
        auto root = folder / c.name;
        std::filesystem::create_directories(root);
        c.prepare(root);
        EXPECT_EQ(discover({root}).java, (root / c.chosen).string()) << c.name;
    }
}

TEST_F(JavaDiscoveryTest, WithoutBundledRuntimeTheBareNameIsReturnedAndSaidSo) {
    // Neither folder/java nor folder/bin/java matches any layout, even though the second folder is
    // passed in.
    create_file(folder / "java");
    create_file(folder / "bin/java");
    auto found = discover({folder, folder / "bin"});
    EXPECT_EQ(found.java, "java");
    EXPECT_EQ(found.diagnostics, "No bundled JRE found, will use system Java\n");
}

TEST_F(JavaDiscoveryTest, FoldersAreSearchedInTurnEachWithEveryLayout) {
    auto first = folder / "game", second = folder / "beside the executable";
    create_file(second / "jre/bin/java");
    // The first folder does not exist yet; it is skipped without error, and the second folder's
    // entry is found.
    EXPECT_EQ(discover({first, second}).java, (second / "jre/bin/java").string());
    // The first folder's least preferred layout still wins over the second folder's best.
    create_file(first / "resources/jre/linux/bin/java");
    auto found = discover({first, second});
    EXPECT_EQ(found.java, (first / "resources/jre/linux/bin/java").string());
    EXPECT_EQ(found.diagnostics, "Found bundled JRE at: " + found.java + "\n");
}

TEST_F(JavaDiscoveryTest, RelativeFoldersAreNeverSearchedNotEvenTheWorkingFolder) {
    create_file(folder / "jre/bin/java");
    auto previous = std::filesystem::current_path();
    // Moving into a folder that does hold jre/bin/java proves that relative folders are not
    // resolved against the working folder.
    std::filesystem::current_path(folder);
    // No folders, an empty path, ".", and both of those together: every one of them is relative.
    const std::vector<std::filesystem::path> cases[] = {{}, {""}, {"."}, {"", "."}};
    for (const auto& folders : cases) {
        auto found = discover(folders);
        EXPECT_EQ(found.java, "java") << folders.size() << " folders";
        // Unlike the case with no bundled runtime, nothing at all is printed here.
        EXPECT_EQ(found.diagnostics, "") << folders.size() << " folders";
    }
    // The checks above use EXPECT rather than ASSERT, so the loop always runs to the end and the
    // working folder is always restored.
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace velmor::launch
