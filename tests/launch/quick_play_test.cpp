/*
 * Checks launch_quick_play against the fixture's fake Java. One client starts per credentials
 * entry, in list order, with a pause between each two, and every start's arguments and working
 * folder are read back from the record file. Tests may pass their own pause; the one here waits
 * for the previous start to be recorded, which makes the order of records certain. The tests also
 * cover the default half-second pause, stopping at the first failed start, and the checks made
 * before anything starts.
 */
#include "launch/quick_play.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "launch/launch_fixture.hpp"

namespace velmor::launch {
namespace {

using Arguments = std::vector<std::string>;

class QuickPlayTest : public testing::LauncherFolderTest {
protected:
    // The command line each client must get. An empty password still yields "-password:" with
    // nothing after it.
    Arguments arguments_for(const std::string& username, const std::string& password) const {
        return {"-Xmx2G", "-Xms512M", "-jar", archive(), "-username:" + username, "-password:" + password};
    }

    // A pause that notes how many clients had started when it was taken.
    std::function<void()> counting_pause() {
        // Each call waits for one more start than the pauses counted so far: the first pause waits
        // for 1 start, the second for 2. It then stores the count it saw.
        return [this] {
            auto started = testing::wait_for_starts(records(), pauses.size() + 1).size();
            pauses.push_back(started);
        };
    }

    std::vector<std::size_t> pauses;
};

TEST_F(QuickPlayTest, ClientsStartInListOrderWithAPauseBetweenEachTwo) {
    struct Case {
        const char* name;
        std::vector<QuickPlayCredentials> credentials;
        std::vector<std::size_t> pauses;  // clients started at each pause
    };
    const Case cases[] = {
        {"one", {{"alice", "s3cret"}}, {}},
        {"two", {{"alice", "s3cret"}, {"Sir Robin", "p a s s"}}, {1}},
        {"three, one without password", {{"alice", "a"}, {"bob", ""}, {"carol", "c"}}, {1, 2}},
    };
    // Three clients give two pauses, {1, 2}; one client gives none.
    for (const auto& c : cases) {
        // Removing the records file resets state between cases; remove only returns false when the
        // file is already gone.
        std::filesystem::remove(records());
        pauses.clear();
        ASSERT_TRUE(launch_quick_play(folder, runtime_folders(), c.credentials, counting_pause())) << c.name;
        EXPECT_EQ(pauses, c.pauses) << c.name;

        auto starts = testing::wait_for_starts(records(), c.credentials.size());
        ASSERT_EQ(starts.size(), c.credentials.size()) << c.name;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto& login = c.credentials[i];
            EXPECT_EQ(starts[i].arguments, arguments_for(login.username, login.password)) << c.name << " #" << i;
            // folder is canonical, so it matches the working folder the fake records.
            EXPECT_EQ(starts[i].working_folder, folder.string()) << c.name;
        }
    }
}

TEST_F(QuickPlayTest, ThePauseBetweenStartsLastsHalfASecond) {
    auto begin = std::chrono::steady_clock::now();
    // No pause is passed, so the default pause is used.
    ASSERT_TRUE(launch_quick_play(folder, runtime_folders(), {{"alice", "a"}, {"bob", "b"}}));
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(500));

    auto starts = testing::wait_for_starts(records(), 2);
    ASSERT_EQ(starts.size(), 2u);
    // Process creation times, not the fake's own clock: those depend on when each script got to run.
    EXPECT_GE(starts[1].created_at_ms - starts[0].created_at_ms, 450);
}

TEST_F(QuickPlayTest, FailureStopsTheListAndNamesPositionAndUsername) {
    // The program disappears after the first client has started.
    auto remove_java = [this] {
        (void)testing::wait_for_starts(records(), 1);
        std::filesystem::remove(java());
    };
    EXPECT_EQ(
        launch_quick_play(folder, runtime_folders(), {{"alice", "a"}, {"Sir Robin", "b"}, {"carol", "c"}}, remove_java),
        std::unexpected("Failed to launch client 2 for Sir Robin with " + java().string() +
                        ": No such file or directory (os error 2)"));
    auto starts = testing::wait_for_starts(records(), 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].arguments, arguments_for("alice", "a"));
}

TEST_F(QuickPlayTest, ArchiveIsCheckedBeforeTheList) {
    // With the archive present, an empty list is refused on its own account.
    EXPECT_EQ(launch_quick_play(folder, runtime_folders(), {}),
              std::unexpected("No characters provided for Quick Play"));
    std::filesystem::remove(folder / "client.jar");
    // Once the archive is gone, both an empty list and a non-empty one report the missing archive,
    // so that check comes first.
    EXPECT_EQ(launch_quick_play(folder, runtime_folders(), {}),
              std::unexpected("Client JAR not found in " + folder.string()));
    EXPECT_EQ(launch_quick_play(folder, runtime_folders(), {{"alice", "a"}}),
              std::unexpected("Client JAR not found in " + folder.string()));
    // No records file means no client was started.
    EXPECT_FALSE(std::filesystem::exists(records()));
}

}  // namespace
}  // namespace velmor::launch
