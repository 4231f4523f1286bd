/*
 * Tests launch_client against the fixture's java program, which records each start it sees;
 * wait_for_starts reads those records back. The launch helper captures standard error around each
 * call so a test can check what was printed. fixed_arguments gives the memory switches and -jar
 * that every start begins with. The cases cover how credentials become switches, that the client
 * runs detached in a folder with blanks, and the error texts for a missing archive or a Java that
 * cannot start.
 */
#include "launch/client_launch.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "launch/launch_fixture.hpp"

namespace velmor::launch {
namespace {

using Arguments = std::vector<std::string>;

class ClientLaunchTest : public testing::LauncherFolderTest {
protected:
    // Capture spans exactly the call, so diagnostics holds only what this launch printed.
    std::expected<void, std::string> launch(const std::string& username, const std::string& password) {
        ::testing::internal::CaptureStderr();
        auto result = launch_client(folder, runtime_folders(), username, password);
        diagnostics = ::testing::internal::GetCapturedStderr();
        return result;
    }

    // archive() is the client JAR path, fourth after the two memory switches and -jar.
    Arguments fixed_arguments() const { return {"-Xmx2G", "-Xms512M", "-jar", archive()}; }

    std::string diagnostics;
};

TEST_F(ClientLaunchTest, CredentialSwitchesFollowWhatIsGiven) {
    struct Case {
        const char* name;
        std::string username;
        std::string password;
        Arguments credentials;
    };
    // An empty value drops its switch, and an empty username drops the password as well: a
    // password alone gives no switches. Blanks, quotes and shell characters must arrive unchanged,
    // one argument per switch.
    const Case cases[] = {
        {"both", "alice", "s3cret", {"-username:alice", "-password:s3cret"}},
        {"no username", "", "s3cret", {}},
        {"no password", "alice", "", {"-username:alice"}},
        {"neither", "", "", {}},
        {"blanks and shell characters",
         "Sir Robin",
         "p a\"s's $HOME `id`;|*",
         {"-username:Sir Robin", "-password:p a\"s's $HOME `id`;|*"}},
    };
    for (const auto& c : cases) {
        // Removed so that wait_for_starts sees only this case's start.
        std::filesystem::remove(records());
        ASSERT_TRUE(launch(c.username, c.password)) << c.name;

        auto expected = fixed_arguments();
        expected.insert(expected.end(), c.credentials.begin(), c.credentials.end());
        auto starts = testing::wait_for_starts(records(), 1);
        ASSERT_EQ(starts.size(), 1u) << c.name;
        EXPECT_EQ(starts[0].arguments, expected) << c.name;
        // The clear password goes to the client's command line and nowhere else.
        EXPECT_EQ(diagnostics, "Found bundled JRE at: " + java().string() + "\n") << c.name;
    }
}

TEST_F(ClientLaunchTest, ClientRunsDetachedInTheLauncherFolderWhosePathHasBlanks) {
    // Checked first, so the test cannot pass on a path that has no blank.
    ASSERT_NE(folder.string().find(' '), std::string::npos);
    ASSERT_TRUE(launch("alice", "s3cret"));
    // No child is expected even right after the launch, so the client is not left as a child of
    // this process.
    EXPECT_EQ(testing::children_of_this_process(), std::vector<std::string>{});

    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].working_folder, folder.string());
    EXPECT_EQ(starts[0].arguments.at(3), archive());
    // A session id other than ours shows the client was given a session of its own.
    EXPECT_NE(starts[0].session, ::getsid(0));
    EXPECT_EQ(testing::children_of_this_process(), std::vector<std::string>{});
}

TEST_F(ClientLaunchTest, MissingArchiveFailsBeforeJavaIsLookedFor) {
    std::filesystem::remove(folder / "client.jar");
    // Nothing printed and no start recorded: the archive is checked before Java is searched for.
    EXPECT_EQ(launch("alice", "s3cret"), std::unexpected("Client JAR not found in " + folder.string()));
    EXPECT_EQ(diagnostics, "");
    EXPECT_FALSE(std::filesystem::exists(records()));
}

// Only the existence of client.jar is checked, so a folder of that name is accepted.
TEST_F(ClientLaunchTest, FolderNamedLikeTheArchiveIsAccepted) {
    std::filesystem::remove(folder / "client.jar");
    std::filesystem::create_directory(folder / "client.jar");
    EXPECT_TRUE(launch("", ""));
    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, fixed_arguments());
}

TEST_F(ClientLaunchTest, FailureNamesTheJavaProgramAndTheSystemsReason) {
    // A folder where the runtime should be is chosen, and then cannot be started.
    std::filesystem::remove(java());
    // A folder at the java path is still taken as the bundled runtime, but starting it fails with
    // EACCES, error 13.
    std::filesystem::create_directory(java());
    EXPECT_EQ(launch("alice", "s3cret"),
              std::unexpected("Failed to launch client with " + java().string() + ": Permission denied (os error 13)"));

    std::filesystem::remove_all(folder / "jre");
    testing::ScopedVariable empty_path("PATH", "");
    // With the bundled runtime gone and PATH empty, the bare name java is found nowhere, which
    // gives "program not found" rather than a system error.
    EXPECT_EQ(launch("alice", "s3cret"), std::unexpected("Failed to launch client with java: program not found"));
    EXPECT_EQ(diagnostics, "No bundled JRE found, will use system Java\n");
}

}  // namespace
}  // namespace velmor::launch
