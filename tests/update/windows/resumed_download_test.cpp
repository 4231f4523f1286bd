// A client download through the update layer and the WinHTTP client, cut by
// the local site: the bytes that arrived are kept, the next attempt asks only
// for the rest, and a site that keeps the download from getting anywhere ends it.
#include <gtest/gtest.h>

#include "update/download.hpp"
#include "update/download_support.hpp"
#include "update/game_site.hpp"
#include "update/partial_download.hpp"

namespace velmor::update {
namespace {

using testing::GameSite;
using testing::RecordingEvents;
using testing::TemporaryFolder;

constexpr std::size_t mib = 1024 * 1024;
// 3 × 1048576 = 3145728 bytes, the total the log lines quote.
constexpr std::size_t client_size = 3 * mib;
using Entries = std::vector<std::string>;

// Retries come from retries_without_pauses, so no test waits between attempts. The caller adds a
// stop token and a low-speed limit, trust stays empty and the idle limit is the default.
DownloadSettings with_retries(int retries, std::stop_token stop = {}, LowSpeedLimit low_speed = {}) {
    auto retry = testing::retries_without_pauses(retries);
    retry.low_speed = low_speed;
    return {.trust = {}, .idle_time_limit = default_idle_time_limit, .stop = std::move(stop), .retry = retry};
}

// Builds the site's mode name, so cut_after(1048576) gives cut-after/1048576. The tests below
// expect each answer in that mode to end after that many bytes.
std::string cut_after(std::size_t bytes) {
    return "cut-after/" + std::to_string(bytes);
}

// One site for the suite, serving a 3 MiB client as 2.3.0.
class ResumedDownload : public ::testing::Test {
protected:
    // One content folder and one site serve every test. Seed 11 makes the client bytes, and so
    // their SHA-256, the same on each run.
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("resume-content");
        client_ = testing::pseudo_random_bytes(client_size, 11);
        testing::write_bytes(*content_ / "download/standalone/2.3.0", client_);
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        // The site goes before the content folder it serves, and its destructor waits for the
        // native process to end.
        delete site_;
        delete content_;
    }

    static UpdateInfo client_info() {
        return {.updateAvailable = true,
                .version = "2.3.0",
                .file = testing::standalone_entry("2.3.0", testing::sha256_hex(client_), client_size)};
    }

    [[nodiscard]] Entries entries() const { return testing::folder_entries(launcher_.path()); }
    [[nodiscard]] std::vector<std::string> log() const { return testing::logged_messages(launcher_.path()); }

    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
    static inline std::string client_;
    // A fresh launcher folder for each test, while content and site are shared by the suite.
    TemporaryFolder launcher_{"resume-launcher"};
    RecordingEvents events_;
};

TEST_F(ResumedDownload, ACutDownloadKeepsItsBytesAndTheNextCallAsksOnlyForTheRest) {
    // With no retries, the first answer stops after 1 MiB, leaving 3145728 − 1048576 = 2097152
    // bytes unread. The call fails with the partial file and its .json kept.
    auto first =
        download_update(launcher_.path(), site_->mode(cut_after(mib)), client_info(), events_, with_retries(0));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Failed to read bytes: transfer closed with 2097152 bytes remaining to read");
    EXPECT_EQ(entries(), (Entries{"client.jar.partial", "client.jar.partial.json"}));
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, mib));

    // Two more MiB at most per answer: only a download that resumes gets the whole client.
    auto second =
        download_update(launcher_.path(), site_->mode(cut_after(2 * mib)), client_info(), events_, with_retries(0));
    // The second call resumes at byte 1048576, so the 2097152 bytes that a cut-after-2 MiB answer
    // still carries finish the client exactly.
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(entries(), (Entries{"client.jar", "launcher.log", "manifest.json"}));
    EXPECT_EQ(log(), (std::vector<std::string>{"Resuming the download of 2.3.0 at byte 1048576 of 3145728"}));
}

TEST_F(ResumedDownload, CutsWithinOneCallAreResumedByItsRetries) {
    // With five retries, one call survives both cuts (0 to 1 MiB, 1 to 2 MiB, then 2 to 3 MiB), so
    // two interruptions are logged.
    auto answer =
        download_update(launcher_.path(), site_->mode(cut_after(mib)), client_info(), events_, with_retries(5));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(entries(), (Entries{"client.jar", "launcher.log", "manifest.json"}));
    // Both lines read retry 1 of 5, and each cut came after new bytes had been written.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Download interrupted (retry 1 of 5 in 0 s, resuming at byte 1048576 of 3145728): "
                         "Failed to read bytes: transfer closed with 2097152 bytes remaining to read",
                         "Download interrupted (retry 1 of 5 in 0 s, resuming at byte 2097152 of 3145728): "
                         "Failed to read bytes: transfer closed with 1048576 bytes remaining to read",
                     }));
}

TEST_F(ResumedDownload, SitesThatKeepTheDownloadFromGettingAnywhereEndIt) {
    struct Case {
        const char* name;
        std::string mode;
        LowSpeedLimit low_speed;
        std::string error;
    };
    // Half of 3145728 is 1572864, the bytes left unread at each cut. 10 << 20 is 10485760 bytes a
    // second, shown as 10240 KB/s.
    const Case cases[] = {
        // Every answer starts again from byte 0: only the first brings bytes the file did not hold.
        {"a site that ignores Range and cuts every answer half way",
         "ignore-range/modes/" + cut_after(client_size / 2),
         {},
         "Failed to read bytes: transfer closed with 1572864 bytes remaining to read"},
        // A few kilobytes a second against ten megabytes a second asked for.
        {"a site that trickles",
         "trickle/10000",
         {.bytes_per_second = 10 << 20, .over = std::chrono::milliseconds(300)},
         "Failed to read bytes: less than 10240 KB/s for 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder launcher("resume-launcher");
        // If the retries never ended, the stop token fires once more than 20 messages are logged,
        // so the test cannot run on forever.
        testing::StopWhen endless([&] { return testing::logged_messages(launcher.path()).size() > 20; });
        auto answer = download_update(launcher.path(), site_->mode(c.mode), client_info(), events_,
                                      with_retries(2, endless.token(), c.low_speed));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        auto log = testing::logged_messages(launcher.path());
        // Two lines ending in retry 2 of 2 mean both retries were used and then the call gave up.
        ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
        EXPECT_TRUE(log.back().starts_with("Download interrupted (retry 2 of 2 in 0 s, ")) << log.back();
    }
}

TEST_F(ResumedDownload, AFolderInPlaceOfThePartialIsSetAsideAndTheClientDownloaded) {
    // A folder stands where the partial file would be. It is moved aside with its contents intact,
    // and the client is fetched whole from the plain origin.
    testing::write_bytes(launcher_ / "client.jar.partial" / "inside", "kept");
    auto answer = download_update(launcher_.path(), site_->origin(), client_info(), events_, with_retries(0));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(entries(), (Entries{"client.jar", "client.jar.partial.set-aside", "launcher.log", "manifest.json"}));
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar.partial.set-aside" / "inside"), "kept");
    EXPECT_EQ(log(),
              (std::vector<std::string>{
                  "Moved client.jar.partial, which was a folder, not a file, aside to client.jar.partial.set-aside"}));
}

}  // namespace
}  // namespace velmor::update
