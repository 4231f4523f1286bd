/*
 * Tests start_detached_process on POSIX. Arguments must reach the program whole, the environment
 * and working folder must be passed on, and the program must get its own session and not be a
 * child of this process. Only the three standard descriptors may be inherited, and variables set
 * with set_for_this_process_only must stay behind. Bare names are searched along PATH, and
 * failures carry the system's text or "program not found". Programs either write start records
 * that wait_for_starts reads back, or run a /bin/sh script whose output first_word_written_by
 * collects.
 */
#include "platform/process.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "launch/launch_fixture.hpp"
#include "platform/own_environment.hpp"

namespace velmor::platform {
namespace {

using testing::create_file;

class DetachedProcessTest : public testing::TemporaryFolderTest {
protected:
    // Where the programs made by write_fake_java are told to record their starts.
    std::filesystem::path records() const { return folder / "starts.txt"; }

    // Starts `script` with /bin/sh and gives the first word it wrote to its standard output.
    std::string first_word_written_by(const std::string& script) {
        auto result = folder / "result.txt";
        // The script writes to a .part file that is renamed once done, so the result appears whole
        // and the poll below never reads half a word.
        std::string command = "{ " + script + "; } > '" + result.string() + ".part'; mv '" + result.string() +
                              ".part' '" + result.string() + "'";
        if (!start_detached_process("/bin/sh", {"-c", command}, folder)) return "(not started)";
        // Up to 1000 tries 20 ms apart, about 20 seconds; if the file never appears, the read
        // fails and an empty word is returned.
        for (int attempt = 0; attempt < 1000 && !std::filesystem::exists(result); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string word;
        std::ifstream(result) >> word;
        return word;
    }
};

TEST_F(DetachedProcessTest, ProgramGetsEachArgumentWholeTheEnvironmentAndTheFolder) {
    auto program = folder / "bin dir" / "program";
    testing::write_fake_java(program, records());
    // Blanks and single quotes in both paths fail the test if anything splits or quotes them as a
    // shell would.
    auto working = folder / "work 'here'";
    std::filesystem::create_directory(working);
    testing::ScopedVariable marker("VELMOR_TEST_MARKER", "inherited");

    // The empty string, quotes, $HOME, * and shell separators must each arrive as one unchanged
    // argument.
    const std::vector<std::string> arguments = {"plain", "two words", "", "\"quoted\" 'too'", "$HOME", "*", "a;b|c&"};
    ASSERT_TRUE(start_detached_process(program.string(), arguments, working));

    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, arguments);
    EXPECT_EQ(starts[0].working_folder, working.string());
    EXPECT_EQ(starts[0].marker, "inherited");
}

TEST_F(DetachedProcessTest, ProgramHasItsOwnSessionAndIsNoChildOfOurs) {
    auto program = folder / "program";
    testing::write_fake_java(program, records());
    ASSERT_TRUE(start_detached_process(program.string(), {}, folder));
    // Checked both before and after the program has run and exited.
    EXPECT_EQ(testing::children_of_this_process(), std::vector<std::string>{});

    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].session, ::getsid(0));
    EXPECT_EQ(testing::children_of_this_process(), std::vector<std::string>{});
}

TEST_F(DetachedProcessTest, ProgramInheritsNoDescriptorBeyondTheStandardThree) {
    constexpr int inherited = 50;
    // Descriptor 50 is left open across exec, so only the starting code can keep it from the
    // child.
    int file = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, inherited), inherited);
    ::close(file);

    // $$ is the shell's own process id, and /proc/$$/fd/50 exists only while descriptor 50 is open
    // in that shell.
    auto state = first_word_written_by("if [ -e /proc/$$/fd/50 ]; then echo open; else echo closed; fi");
    ::close(inherited);
    EXPECT_EQ(state, "closed");
}

TEST_F(DetachedProcessTest, SettingsMadeForThisProcessOnlyAreNotPassedOn) {
    testing::ScopedVariable users("VELMOR_TEST_USERS_SETTING", "users");
    // The real environment holds "users"; set_for_this_process_only overrides it here and adds a
    // second variable, as getenv confirms.
    set_for_this_process_only("VELMOR_TEST_USERS_SETTING", "ours");
    set_for_this_process_only("VELMOR_TEST_OWN_SETTING", "ours");
    EXPECT_STREQ(std::getenv("VELMOR_TEST_USERS_SETTING"), "users");
    EXPECT_STREQ(std::getenv("VELMOR_TEST_OWN_SETTING"), "ours");

    // ${X-unset} prints unset only when X is not set at all, so the child must see the user's
    // value and not the added variable.
    EXPECT_EQ(first_word_written_by("echo ${VELMOR_TEST_OWN_SETTING-unset},${VELMOR_TEST_USERS_SETTING-unset}"),
              "unset,users");
}

TEST_F(DetachedProcessTest, BareNameIsFoundInThePathFolders) {
    testing::write_fake_java(folder / "second bin" / "program", records());
    // The first PATH folder holds a file of the same name without execute permission, which the
    // search must pass over to reach the second.
    create_file(folder / "first bin" / "program");  // not executable: passed over
    testing::ScopedVariable path("PATH", (folder / "first bin").string() + ":" + (folder / "second bin").string());

    ASSERT_TRUE(start_detached_process("program", {"one"}, folder));
    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, std::vector<std::string>{"one"});
}

TEST_F(DetachedProcessTest, FailuresAreDescribedBySystemOrAsProgramNotFound) {
    testing::write_fake_java(folder / "program", records());
    create_file(folder / "plain file");
    create_file(folder / "bin" / "not executable");
    std::filesystem::create_directories(folder / "bin" / "folder");
    struct Case {
        const char* name;
        std::string program;
        std::string path;
        std::filesystem::path working;
        std::string error;
    };
    const auto bin = (folder / "bin").string();
    // Failures with bare names give "program not found", even with empty PATH entries; an explicit
    // path gives the system's error with its number.
    const Case cases[] = {
        {"bare name, empty PATH", "program", "", folder, "program not found"},
        {"bare name only in the working folder", "program", ":" + bin + ":", folder, "program not found"},
        {"bare name of a file without execute permission", "not executable", bin, folder, "program not found"},
        {"bare name of a folder", "folder", bin, folder, "program not found"},
        {"missing path", (folder / "missing").string(), bin, folder, "No such file or directory (os error 2)"},
        {"path of a folder", bin, bin, folder, "Permission denied (os error 13)"},
        {"path of a file without execute permission", (folder / "plain file").string(), bin, folder,
         "Permission denied (os error 13)"},
        {"missing working folder", (folder / "program").string(), bin, folder / "missing",
         "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        // PATH is set anew for each case and restored as the iteration ends.
        testing::ScopedVariable path("PATH", c.path);
        EXPECT_EQ(start_detached_process(c.program, {}, c.working), std::unexpected(c.error)) << c.name;
    }
    // No case may start anything: no record written and no child left.
    EXPECT_FALSE(std::filesystem::exists(records()));
    EXPECT_EQ(testing::children_of_this_process(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmor::platform
