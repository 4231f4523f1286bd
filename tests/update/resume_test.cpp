// Downloads over a network that lets them down: the bytes that arrived are
// kept, the next attempt asks only for the rest, and the launcher tries again
// on its own before it gives up.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "update/download.hpp"
#include "update/download_support.hpp"
#include "update/game_site.hpp"
#include "update/partial_download.hpp"

namespace velmor::update {
namespace {

using namespace std::chrono_literals;
using testing::GameSite;
using testing::RecordingEvents;
using testing::TemporaryFolder;

// client_size is 3 MiB, 3145728 bytes, the total named in every expected log line below. mib is
// the cut point and held size of most cases.
constexpr std::size_t mib = 1024 * 1024;
constexpr std::size_t client_size = 3 * mib;
using Entries = std::vector<std::string>;
const Entries installed_files{"client.jar", "manifest.json"};

// Builds settings with no extra trust, the default idle limit and the given retry schedule. The
// stop token lets a test end the download from outside.
DownloadSettings with_retries(RetrySchedule retry, std::stop_token stop = {}) {
    return {.trust = {}, .idle_time_limit = default_idle_time_limit, .stop = std::move(stop), .retry = retry};
}

// As the first test shows, this mode makes the site close each answer after that many bytes: with
// cut_after(mib), a 3 MiB download ends with 2097152 bytes unread.
std::string cut_after(std::size_t bytes) {
    return "cut-after/" + std::to_string(bytes);
}

// A pace that no loopback answer of a byte or two reaches, so that only bytes
// in bulk make headway.
RetrySchedule with_low_speed(RetrySchedule retry, std::uint64_t bytes_per_second,
                             std::chrono::milliseconds over = 60s) {
    // An attempt that stays under this pace for the whole window makes no headway. Its retry then
    // counts toward the limit, and the slow-transfer test shows it also ends the attempt.
    retry.low_speed = {.bytes_per_second = bytes_per_second, .over = over};
    return retry;
}

// The retry lines that a download logs when each attempt ends by `error`,
// the k-th resuming at byte `held(k)`.
std::vector<std::string> retry_lines(int retries, const std::function<std::size_t(int)>& held,
                                     const std::function<std::string(int)>& error) {
    // Every line says "in 0 s" and "of 3145728", so this fits only schedules from
    // retries_without_pauses and the 3 MiB client. For example, held(k) = k gives retry 1 resuming
    // at byte 1 and retry 2 at byte 2.
    std::vector<std::string> lines;
    for (int k = 1; k <= retries; ++k) {
        lines.push_back("Download interrupted (retry " + std::to_string(k) + " of " + std::to_string(retries) +
                        " in 0 s, resuming at byte " + std::to_string(held(k)) + " of 3145728): " + error(k));
    }
    return lines;
}

// cut_error(2097152) is the error of a 3 MiB answer closed after its first MiB.
std::string cut_error(std::size_t remaining) {
    return "Failed to read bytes: transfer closed with " + std::to_string(remaining) + " bytes remaining to read";
}

// One site for the suite: the 3 MiB client as 2.3.0, and as "short" its first MiB only.
class ResumedDownload : public ::testing::Test {
protected:
    // The content is made once for the suite with a fixed seed, so client_ and hash_ stay the same
    // across the suite. The "short" version is the first MiB only, used where the site's file ends
    // before the bytes held.
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("resume-content");
        client_ = testing::pseudo_random_bytes(client_size, 11);
        hash_ = testing::sha256_hex(client_);
        testing::write_bytes(*content_ / "download/standalone/2.3.0", client_);
        testing::write_bytes(*content_ / "download/standalone/short", client_.substr(0, mib));
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        delete site_;
        delete content_;
    }

    // The entry's size is client_size whatever the version, so entry("short") announces 3 MiB for
    // a 1 MiB file.
    static FileEntry entry(std::string version = "2.3.0", std::string hash = hash_) {
        return testing::standalone_entry(std::move(version), std::move(hash), client_size);
    }
    // Every test offers the update as available, with the given file.
    static UpdateInfo info_for(FileEntry file) { return {.updateAvailable = true, .version = "2.3.0", .file = file}; }

    // What an earlier attempt left: the bytes and their record.
    void leave_partial(std::string_view bytes, std::string validator, const FileEntry& of = entry()) {
        // Writes the bytes, then a record tying them to the entry's version, size and hash and to
        // the given validator. The tests pass an empty validator.
        testing::write_bytes(launcher_ / "client.jar.partial", bytes);
        PartialRecord record{
            .version = of.version, .size = of.size, .hash = of.hash, .validator = std::move(validator)};
        testing::write_bytes(launcher_ / "client.jar.partial.json", record::to_json(record).dump());
    }

    [[nodiscard]] Entries entries() const { return testing::folder_entries(launcher_.path()); }
    [[nodiscard]] std::vector<std::string> log() const { return testing::logged_messages(launcher_.path()); }

    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
    static inline std::string client_;
    static inline std::string hash_;
    // A fresh launcher folder per test. Tests that loop over cases either empty and recreate it or
    // make a folder of their own, so no case sees another's files.
    TemporaryFolder launcher_{"resume-launcher"};
    RecordingEvents events_;
};

TEST_F(ResumedDownload, ACutDownloadKeepsItsBytesAndTheNextCallAsksOnlyForTheRest) {
    // No retries: the first answer, cut after 1 MiB, is the whole attempt, and it leaves 1 MiB
    // held.
    auto first = download_update(launcher_.path(), site_->mode(cut_after(mib)), info_for(entry()), events_,
                                 with_retries(testing::retries_without_pauses(0)));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Failed to read bytes: transfer closed with 2097152 bytes remaining to read");
    EXPECT_EQ(entries(), (Entries{"client.jar.partial", "client.jar.partial.json"}));
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, mib));
    auto record = read_partial_record(launcher_.path());
    ASSERT_TRUE(record);
    EXPECT_TRUE(belongs_to(*record, entry()));
    // A validator in double quotes has the form of an HTTP ETag, taken from the site's answer.
    EXPECT_TRUE(record->validator.starts_with('"')) << record->validator << ": the site's ETag";

    // Two more MiB at most per answer: only a download that resumes gets the whole client.
    RecordingEvents resumed_events;
    // Answers now stop after 2 MiB. From byte 1048576 that reaches 3145728, so success proves the
    // request asked only for the rest.
    auto second = download_update(launcher_.path(), site_->mode(cut_after(2 * mib)), info_for(entry()), resumed_events,
                                  with_retries(testing::retries_without_pauses(0)));
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(entries(), (Entries{"client.jar", "launcher.log", "manifest.json"}));
    EXPECT_EQ(log(), (std::vector<std::string>{"Resuming the download of 2.3.0 at byte 1048576 of 3145728"}));
    ASSERT_FALSE(resumed_events.events.empty());
    // 1048576 of 3145728 is 33 percent, so the first event already counts the held bytes.
    EXPECT_GE(resumed_events.events.front().second["percentage"].get<int>(), 33) << "the bar starts at the bytes held";
}

TEST_F(ResumedDownload, SeveralCutsInOneCallEndInOneInstallWithALogLinePerRetry) {
    // Each attempt brings a MiB before its cut, so each retry follows at once, not after the pause.
    auto long_pauses = testing::retries_without_pauses(5);
    // Ten-minute pauses would stall the test; it finishes quickly only because an attempt that
    // brought bytes is retried without a pause.
    long_pauses.first_pause = long_pauses.longest_pause = 10min;
    // Attempt one takes bytes 0 to 1 MiB, attempt two 1 to 2 MiB and attempt three the last MiB,
    // so two retry lines are logged and the third attempt installs.
    auto answer = download_update(launcher_.path(), site_->mode(cut_after(mib)), info_for(entry()), events_,
                                  with_retries(long_pauses));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(entries(), (Entries{"client.jar", "launcher.log", "manifest.json"}));
    // Each attempt brings bytes, so each retry is the first of its run.
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Download interrupted (retry 1 of 5 in 0 s, resuming at byte 1048576 of 3145728): "
                         "Failed to read bytes: transfer closed with 2097152 bytes remaining to read",
                         "Download interrupted (retry 1 of 5 in 0 s, resuming at byte 2097152 of 3145728): "
                         "Failed to read bytes: transfer closed with 1048576 bytes remaining to read",
                     }));
    // Percentages must never go back across attempts, and they must end at 100.
    int previous = 0;
    for (const auto& [name, payload] : events_.events) {
        EXPECT_GE(payload["percentage"].get<int>(), previous) << payload.dump();
        previous = payload["percentage"].get<int>();
    }
    EXPECT_EQ(previous, 100);
}

TEST_F(ResumedDownload, FailuresInARowWithoutNewBytesEndWithTheLastError) {
    struct Case {
        const char* name;
        std::string mode;
        RetrySchedule retry;
        std::vector<std::string> log;
    };
    // The busy mode's Retry-After of 120 s is cut to longest_retry_after, 25 ms, which the log
    // shows as "in 25 ms".
    auto honours_retry_after = testing::retries_without_pauses(1);
    honours_retry_after.longest_retry_after = 25ms;
    const std::string busy = "Download failed: The requested URL returned error: 503";
    const Case cases[] = {
        {"a failing site",
         "status-500",
         testing::retries_without_pauses(2),
         {"Download interrupted (retry 1 of 2 in 0 s, resuming at byte 0 of 3145728): "
          "Download failed: The requested URL returned error: 500",
          "Download interrupted (retry 2 of 2 in 0 s, resuming at byte 0 of 3145728): "
          "Download failed: The requested URL returned error: 500"}},
        {"Retry-After of two minutes, waited up to the longest wait",
         "busy/120",
         honours_retry_after,
         {"Download interrupted (retry 1 of 1 in 25 ms, resuming at byte 0 of 3145728): " + busy}},
    };
    for (const auto& c : cases) {
        // A new folder per case, so the log holds only this case's lines.
        TemporaryFolder launcher("resume-launcher");
        auto answer =
            download_update(launcher.path(), site_->mode(c.mode), info_for(entry()), events_, with_retries(c.retry));
        ASSERT_FALSE(answer) << c.name;
        // The returned error is the text after "): " in the last retry line, that is, the last
        // attempt's error.
        EXPECT_EQ(answer.error(), c.log.back().substr(c.log.back().find("): ") + 3)) << c.name;
        EXPECT_EQ(testing::logged_messages(launcher.path()), c.log) << c.name;
        // Only the log is left: with no bytes arrived, no partial file or record is kept.
        EXPECT_EQ(testing::folder_entries(launcher.path()), Entries{"launcher.log"}) << c.name;
    }
}

TEST_F(ResumedDownload, AnswersThatCannotContinueTheBytesHeldStartOverAndAreVerified) {
    std::string damaged = client_.substr(0, mib);
    // Flips the low bit of byte 1000, so the held MiB keeps its length but no longer matches the
    // client.
    damaged[1000] = static_cast<char>(damaged[1000] ^ 0x01);
    std::string short_bytes = client_.substr(0, mib);
    struct Case {
        const char* name;
        std::string mode;
        FileEntry file;
        std::string held;
        std::string error;  // empty: the client is installed
        std::vector<std::string> log;
    };
    // ignore-range: the whole file comes back as a full answer and is still installed. Damaged:
    // the rest is appended after the flipped byte, so the digest over held plus rest mismatches.
    // 416: the 2 MiB held exceed the 1 MiB file, so the partial is dropped, the file is fetched
    // afresh and fails the digest. endless-body: bytes past 3145728 end the attempt.
    const Case cases[] = {
        {"a site that ignores Range sends the whole file again",
         "ignore-range",
         entry(),
         client_.substr(0, 2 * mib),
         "",
         {"Resuming the download of 2.3.0 at byte 2097152 of 3145728"}},
        {"a damaged byte among those held fails the digest",
         "",
         entry(),
         damaged,
         "Hash mismatch! Expected: " + hash_ + ", Got: " + testing::sha256_hex(damaged + client_.substr(mib)),
         {"Resuming the download of 2.3.0 at byte 1048576 of 3145728"}},
        {"416: the site's file ends before the bytes held",
         "",
         entry("short"),
         client_.substr(0, 2 * mib),
         "Hash mismatch! Expected: " + hash_ + ", Got: " + testing::sha256_hex(short_bytes),
         {"Resuming the download of short at byte 2097152 of 3145728",
          "Discarded the partial download, the site would not continue it (Download failed: The requested URL "
          "returned error: 416); starting over"}},
        {"a 206 that runs on past the file's end is no part of it",
         "endless-body",
         entry(),
         client_.substr(0, mib),
         "Failed to read bytes: response larger than 3145728 bytes",
         {"Resuming the download of 2.3.0 at byte 1048576 of 3145728"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // launcher_ is shared by all cases of this test, so it is emptied first.
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directory(launcher_.path());
        leave_partial(c.held, "", c.file);
        // An empty mode uses the site's plain origin.
        std::string site = c.mode.empty() ? site_->origin() : site_->mode(c.mode);
        auto answer = download_update(launcher_.path(), site, info_for(c.file), events_,
                                      with_retries(testing::retries_without_pauses(5)));
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
            EXPECT_EQ(entries(), (Entries{"client.jar", "launcher.log", "manifest.json"}));
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
            EXPECT_EQ(entries(), Entries{"launcher.log"}) << "the partial goes, nothing is installed";
        }
        // Only the resume line is logged, plus the discard line for 416. None of these failures is
        // retried, even with five retries allowed.
        EXPECT_EQ(log(), c.log);
    }
}

TEST_F(ResumedDownload, AFileReplacedBetweenAttemptsIsTakenWholeAndInstalledOnlyIfItMatches) {
    // The site replaces each file after the first MiB of its first download.
    TemporaryFolder content("resume-replaced");
    // Seed 12 gives bytes of the same size that differ from client_.
    std::string replacement = testing::pseudo_random_bytes(client_size, 12);
    for (const char* version : {"wanted", "unwanted"}) {
        // Each version gets its current bytes and, in ".next", what they become once replaced. The
        // current file is dated an hour back, so its time differs from the replacement's even when
        // both are written within one second.
        auto file = content / "download/standalone" / version;
        testing::write_bytes(file, client_);
        testing::write_bytes(std::filesystem::path(file) += ".next", replacement);
        // Same size: only the time tells the two apart, as it does for nginx.
        std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - 1h);
    }
    GameSite replacing_site(content.path());
    struct Case {
        const char* name;
        FileEntry file;
        std::string error;
    };
    const Case cases[] = {
        {"the manifest names the new file", entry("wanted", testing::sha256_hex(replacement)), ""},
        {"the manifest names the old file", entry("unwanted", hash_),
         "Hash mismatch! Expected: " + hash_ + ", Got: " + testing::sha256_hex(replacement)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder launcher("resume-launcher");
        // After the first MiB, the answer is cut and the file replaced. The retry meets a changed
        // file, takes it whole and judges it by the manifest's hash.
        auto answer = download_update(launcher.path(), replacing_site.mode("replace-after/1048576"), info_for(c.file),
                                      events_, with_retries(testing::retries_without_pauses(5)));
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_TRUE(testing::read_bytes(launcher / "client.jar") == replacement);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_EQ(testing::logged_messages(launcher.path()).size(), 1u) << "one retry, after the cut";
        // Neither outcome leaves the partial behind.
        EXPECT_FALSE(std::filesystem::exists(launcher / "client.jar.partial"));
    }
}

// Before the download starts, a held MiB makes the resume note the first log line, so the first
// retry line is the second.
TEST_F(ResumedDownload, ClosingTheLauncherEndsARetryPauseAtOnceAndKeepsTheBytes) {
    leave_partial(client_.substr(0, mib), "");
    std::stop_source closing;
    auto long_pauses = testing::retries_without_pauses(5);
    long_pauses.first_pause = long_pauses.longest_pause = 10min;
    // Ends the closer's wait if the download returns before a second line appears.
    std::atomic<bool> answered = false;
    // Closes once the first retry is logged, that is, in its pause.
    std::jthread closer([&] {
        while (!answered && log().size() < 2) std::this_thread::sleep_for(10ms);
        closing.request_stop();
    });
    auto answer = download_update(launcher_.path(), site_->mode("status-500"), info_for(entry()), events_,
                                  with_retries(long_pauses, closing.get_token()));
    // Set after the call so the closer cannot wait for ever; the jthread joins it when the test
    // ends.
    answered = true;
    ASSERT_FALSE(answer);
    // The stop is seen during the 600 s pause, long before that pause would end.
    EXPECT_EQ(answer.error(), "Download failed: cancelled");
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "Resuming the download of 2.3.0 at byte 1048576 of 3145728",
                         "Download interrupted (retry 1 of 5 in 600 s, resuming at byte 1048576 of 3145728): "
                         "Download failed: The requested URL returned error: 500"}));
    // The partial and its record survive the cancellation.
    EXPECT_EQ(entries(), (Entries{"client.jar.partial", "client.jar.partial.json", "launcher.log"}));
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, mib));
}

TEST_F(ResumedDownload, ADownloadKilledHalfWayResumesAtTheNextStart) {
    // About three seconds for the whole client, so that the kill lands in the middle.
    GameSite slow_site(content_->path(), {"--throttle", std::to_string(mib)});
    // The child runs the download and leaves with _exit, which skips the atexit handlers and
    // static destructors that belong to the parent test process.
    pid_t child = ::fork();
    if (child == 0) {
        RecordingEvents events;
        (void)download_update(launcher_.path(), slow_site.origin(), info_for(entry()), events);
        ::_exit(0);
    }
    std::error_code error;
    bool ended_on_its_own = false;
    // Polls until the partial holds at least 1 MiB. An error, such as the file not existing yet,
    // keeps the loop going; the child ending first fails the test.
    while (!ended_on_its_own && (std::filesystem::file_size(launcher_ / "client.jar.partial", error) < mib || error)) {
        std::this_thread::sleep_for(10ms);
        ended_on_its_own = ::waitpid(child, nullptr, WNOHANG) == child;
    }
    ASSERT_FALSE(ended_on_its_own) << "the download ended before the kill";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // SIGKILL gives the child no chance to tidy up. The held bytes must be a prefix of the client,
    // at least 1 MiB and short of its end.
    auto held = testing::read_bytes(launcher_ / "client.jar.partial");
    ASSERT_TRUE(held.size() >= mib && held.size() < client_size && held == client_.substr(0, held.size()));

    // The next start's clean-up keeps the bytes, and its download asks only
    // for the rest: two more MiB at most per answer would not do otherwise.
    discard_stale_partial(launcher_.path(), std::filesystem::file_time_type::clock::now());
    // At least 1 MiB is held, so at most 2 MiB remain, and one resumed answer cut after 2 MiB is
    // enough.
    auto answer = download_update(launcher_.path(), site_->mode(cut_after(2 * mib)), info_for(entry()), events_,
                                  with_retries(testing::retries_without_pauses(0)));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    EXPECT_EQ(log(), (std::vector<std::string>{"Resuming the download of 2.3.0 at byte " + std::to_string(held.size()) +
                                               " of 3145728"}));
}

// These downloads keep failing without gaining bytes, so they must stop once the retries run out,
// keeping whatever was gained.
TEST_F(ResumedDownload, AttemptsThatKeepNothingNewEndTheDownloadAfterTheRetries) {
    struct Case {
        const char* name;
        std::string mode;
        RetrySchedule retry;
        std::vector<std::string> log;
        std::string error;
        std::size_t held;
    };
    // half is 1572864 bytes.
    constexpr std::size_t half = client_size / 2;
    // In case one, every answer starts again at byte 0, so nothing beyond the first half is
    // gained: each retry resumes at 1572864 and all five count. In case two, at a pace of 100 MiB
    // a second asked for, one byte per attempt is no headway. Retry k resumes at byte k, and the
    // sixth attempt leaves 6 bytes held with client_size - 6 unread.
    const Case cases[] = {
        // Every answer starts again from byte 0: only the first one brings bytes the file did not hold.
        {"a site that ignores Range and cuts every answer half way", "ignore-range/modes/" + cut_after(half),
         testing::retries_without_pauses(5),
         retry_lines(
             5, [&](int) { return half; }, [&](int) { return cut_error(half); }),
         cut_error(half), half},
        // One new byte an attempt is far below the pace asked for.
        {"a site that cuts every answer after one byte", cut_after(1),
         with_low_speed(testing::retries_without_pauses(5), 100 << 20),
         retry_lines(
             5, [](int k) { return std::size_t(k); }, [](int k) { return cut_error(client_size - k); }),
         cut_error(client_size - 6), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder launcher("resume-launcher");
        // Before the bound, these downloads went on for ever.
        testing::StopWhen endless([&] { return testing::logged_messages(launcher.path()).size() > 20; });
        // The stop token ends a runaway download after more than 20 log lines, so a failure shows
        // as a wrong log instead of a hung test.
        auto answer = download_update(launcher.path(), site_->mode(c.mode), info_for(entry()), events_,
                                      with_retries(c.retry, endless.token()));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(testing::logged_messages(launcher.path()), c.log);
        // The bytes gained stay in the partial, with its record, for a later start.
        EXPECT_EQ(testing::folder_entries(launcher.path()),
                  (Entries{"client.jar.partial", "client.jar.partial.json", "launcher.log"}));
        EXPECT_TRUE(testing::read_bytes(launcher / "client.jar.partial") == client_.substr(0, c.held));
    }
}

TEST_F(ResumedDownload, ATransferSlowerThanTheLowSpeedLimitIsAFailedAttempt) {
    TemporaryFolder launcher("resume-launcher");
    // A few kilobytes a second against ten megabytes a second asked for.
    auto retry = with_low_speed(testing::retries_without_pauses(2), 10 << 20, 300ms);
    // Stops the download once more than 64 KiB are held, in case the low-speed limit never fires.
    testing::StopWhen endless([&] {
        std::error_code error;
        auto held = std::filesystem::file_size(launcher / "client.jar.partial", error);
        return !error && held > 64 * 1024;
    });
    auto answer = download_update(launcher.path(), site_->mode("trickle/10000"), info_for(entry()), events_,
                                  with_retries(retry, endless.token()));
    ASSERT_FALSE(answer);
    const std::string too_slow = "Failed to read bytes: less than 10240 KB/s for 300 ms";
    EXPECT_EQ(answer.error(), too_slow);
    auto log = testing::logged_messages(launcher.path());
    // Two retries give two lines. The byte each resumes at depends on timing, so only the start
    // and end of each line are checked.
    ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    for (int k = 1; k <= 2; ++k) {
        const auto& line = log[static_cast<std::size_t>(k - 1)];
        EXPECT_TRUE(
            line.starts_with("Download interrupted (retry " + std::to_string(k) + " of 2 in 0 s, resuming at byte "))
            << line;
        EXPECT_TRUE(line.ends_with(" of 3145728): " + too_slow)) << line;
    }
}

TEST_F(ResumedDownload, APartialAnswerThatEndsShortOfTheFileIsFollowedByARequestForTheRest) {
    struct Case {
        const char* name;
        std::string mode;
        RetrySchedule retry;
        std::string error;  // empty: the client is installed
        std::vector<std::string> log;
    };
    const std::string resuming = "Resuming the download of 2.3.0 at byte 1048576 of 3145728";
    // The error of a partial answer that stopped at that byte, before the file's end.
    auto ended_at = [](std::size_t byte) {
        return "Download failed: a partial answer ended at byte " + std::to_string(byte) + " of 3145728";
    };
    std::vector<std::string> one_byte_log{resuming};
    // Retry k resumes at byte mib + k, since the first attempt and each retry add one byte.
    for (const auto& line : retry_lines(
             2, [](int k) { return mib + k; }, [&](int k) { return ended_at(mib + k); })) {
        one_byte_log.push_back(line);
    }
    // In the first case, each range is answered with at most a MiB, so the follow-up request is no
    // retry and no retry line appears. In the second, one byte per answer is far below the 100 MiB
    // a second asked for, so each attempt counts. The attempt and two retries add three bytes,
    // leaving mib + 3 held.
    const Case cases[] = {
        // "bytes 1048576-2097151/3145728", then "bytes 2097152-3145727/3145728": no retry needed.
        {"a site that answers at most a MiB of each range",
         "short-ranges/1048576",
         testing::retries_without_pauses(0),
         "",
         {resuming}},
        {"a site that answers one byte of each range", "short-ranges/1",
         with_low_speed(testing::retries_without_pauses(2), 100 << 20), ended_at(mib + 3), one_byte_log},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directory(launcher_.path());
        leave_partial(client_.substr(0, mib), "");
        testing::StopWhen endless([&] { return log().size() > 20; });
        auto answer = download_update(launcher_.path(), site_->mode(c.mode), info_for(entry()), events_,
                                      with_retries(c.retry, endless.token()));
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
            // The bytes gained one at a time stay in the partial.
            EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, mib + 3));
        }
        EXPECT_EQ(log(), c.log);
    }
}

// A 403 or 404 to a resume request keeps the held bytes for the next start.
TEST_F(ResumedDownload, AClientErrorAnsweredToAResumeKeepsTheBytesForTheNextStart) {
    // 3145728 - 102400 leaves 3043328 bytes held and 100 KiB to fetch.
    const std::size_t held = client_size - 100 * 1024;
    for (int status : {403, 404}) {
        SCOPED_TRACE(status);
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directory(launcher_.path());
        leave_partial(client_.substr(0, held), "");
        // The site answers range requests with the given status. The log holds only the resume
        // line, so this answer is not retried despite five retries allowed, and the bytes are
        // kept.
        auto answer = download_update(launcher_.path(), site_->mode("range-status/" + std::to_string(status)),
                                      info_for(entry()), events_, with_retries(testing::retries_without_pauses(5)));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Download failed: The requested URL returned error: " + std::to_string(status));
        EXPECT_EQ(entries(), (Entries{"client.jar.partial", "client.jar.partial.json", "launcher.log"}));
        EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, held));

        const std::string resuming = "Resuming the download of 2.3.0 at byte " + std::to_string(held) + " of 3145728";
        // No retry line: the client error ends the call at once.
        EXPECT_EQ(log(), std::vector<std::string>{resuming});

        // 200 KiB at most per answer: only a download that resumes gets the whole client.
        auto next_start = download_update(launcher_.path(), site_->mode(cut_after(200 * 1024)), info_for(entry()),
                                          events_, with_retries(testing::retries_without_pauses(0)));
        // Success with answers cut after 200 KiB shows that the next start resumed at 3043328 for
        // the last 100 KiB.
        ASSERT_TRUE(next_start) << next_start.error();
        EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
    }
}

TEST_F(ResumedDownload, WhatStandsInPlaceOfThePartialWithoutBeingAFileIsClearedUnfollowed) {
    // The target of one link lies outside the launcher folder; it must stay as it was.
    TemporaryFolder outside("resume-outside");
    testing::write_bytes(outside / "someone-elses-file", "kept");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        std::string note;
        Entries left;  // beside the installed client
    };
    // Links, whether dangling or not, and a FIFO are removed without being followed or opened. A
    // folder is moved aside with its contents instead of being deleted.
    const Case cases[] = {
        {"a link to a file elsewhere",
         [&](const auto& at) { std::filesystem::create_symlink(outside / "someone-elses-file", at); },
         "Removed client.jar.partial, which was a symbolic link, not a file",
         {}},
        {"a dangling link",
         [&](const auto& at) { std::filesystem::create_symlink(outside / "created-through-the-link", at); },
         "Removed client.jar.partial, which was a symbolic link, not a file",
         {}},
        {"a FIFO",
         [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "Removed client.jar.partial, which was a FIFO, not a file",
         {}},
        {"a folder with a file in it",
         [](const auto& at) { testing::write_bytes(at / "inside", "kept"); },
         "Moved client.jar.partial, which was a folder, not a file, aside to client.jar.partial.set-aside",
         {"client.jar.partial.set-aside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directory(launcher_.path());
        // Puts the odd entry where the partial file belongs before the download runs.
        c.make(launcher_ / "client.jar.partial");
        auto answer = download_update(launcher_.path(), site_->origin(), info_for(entry()), events_,
                                      with_retries(testing::retries_without_pauses(0)));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
        EXPECT_EQ(log(), std::vector<std::string>{c.note});
        Entries expected{"client.jar", "launcher.log", "manifest.json"};
        // Sorted, since every expected list here is in name order.
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        std::ranges::sort(expected);
        EXPECT_EQ(entries(), expected);
    }
    // After all cases, the moved folder still holds its file, the link target is untouched, and
    // nothing was created through the dangling link.
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar.partial.set-aside" / "inside"), "kept");
    EXPECT_EQ(testing::read_bytes(outside / "someone-elses-file"), "kept");
    EXPECT_FALSE(std::filesystem::exists(outside / "created-through-the-link"));
}

// Held bytes that cannot be resumed are either discarded with a note, or, when another launcher
// holds them, left alone and the download fails.
TEST_F(ResumedDownload, BytesThatCannotBeResumedAreLoggedAsWhatHappenedToThem) {
    struct Case {
        const char* name;
        std::optional<FileEntry> recorded;  // none: no record at all
        bool held_by_another_launcher;
        std::string note;
    };
    const Case cases[] = {
        {"a record of another client", entry("2.2.0"), false, "Discarded a partial download of another client"},
        {"no readable record", std::nullopt, false, "Discarded a partial download without a readable record"},
        {"bytes of another client that another launcher is writing", entry("2.2.0"), true,
         "Could not discard a partial download of another client: another launcher may be using it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directory(launcher_.path());
        // The wanted client's first MiB, recorded as another version or, after the next line, with
        // no record at all.
        leave_partial(client_.substr(0, mib), "", c.recorded.value_or(entry()));
        if (!c.recorded) std::filesystem::remove(launcher_ / "client.jar.partial.json");
        std::optional<platform::PartialFile> other_launcher;
        // Holds the partial open through platform::PartialFile, as another launcher would. The
        // download's expected error carries errno 11's text, Resource temporarily unavailable.
        if (c.held_by_another_launcher) {
            auto opened = platform::PartialFile::open(launcher_ / "client.jar.partial");
            ASSERT_TRUE(opened) << opened.error();
            other_launcher.emplace(std::move(*opened));
        }
        auto answer = download_update(launcher_.path(), site_->origin(), info_for(entry()), events_,
                                      with_retries(testing::retries_without_pauses(0)));
        // Exactly one note per case, whatever the outcome.
        EXPECT_EQ(log(), std::vector<std::string>{c.note});
        if (c.held_by_another_launcher) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), "Failed to save file: Resource temporarily unavailable (os error 11) in " +
                                          launcher_.path().string());
            auto record = read_partial_record(launcher_.path());
            ASSERT_TRUE(record);
            EXPECT_TRUE(belongs_to(*record, entry("2.2.0"))) << "the other launcher's bytes keep their record";
        } else {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar") == client_);
        }
    }
}

// With the default schedule, the pause doubles from 1 s on each retry and stops at 8 s. A
// Retry-After is used as given up to 30 s, so 120 s becomes 30 s and 0 s means no pause.
TEST(RetrySchedule, PausesDoubleUpToTheLongestAndFollowTheSitesWishUpToItsLimit) {
    const RetrySchedule schedule;
    struct Case {
        int retry;
        std::optional<std::chrono::seconds> retry_after;
        std::chrono::milliseconds pause;
    };
    const Case cases[] = {
        {1, std::nullopt, 1s}, {2, std::nullopt, 2s}, {3, std::nullopt, 4s}, {4, std::nullopt, 8s},
        {5, std::nullopt, 8s}, {1, 0s, 0s},           {2, 3s, 3s},           {1, 120s, 30s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule.pause_before(c.retry, c.retry_after), c.pause)
            << "retry " << c.retry << ", Retry-After " << (c.retry_after ? c.retry_after->count() : -1);
    }
}

}  // namespace
}  // namespace velmor::update
