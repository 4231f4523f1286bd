/*
 * Tests download_update against a GameSite that serves a 3 MiB pseudo-random client under the
 * versions 2.3.0 and 2.3.0-b, together with a manifest listing it. Most cases use their own
 * launcher folder holding an earlier client. Each then checks the answer text, the bytes of
 * client.jar and manifest.json, and the sorted folder entries, which exposes leftover partial
 * files and logs. Retries run without pauses. The idle limits and stop tokens come in through
 * DownloadSettings. The last test drives the command through a bridge Dispatcher with
 * InlineThreads to check the order of progress events and the answer.
 */
#include "update/download.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <functional>
#include <thread>
#include <mutex>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "update/check.hpp"
#include "support/file_size_limit.hpp"
#include "update/download_support.hpp"
#include "update/game_site.hpp"
#include "support/inline_threads.hpp"

namespace velmor::update {
namespace {

using testing::GameSite;
using testing::RecordingEvents;
using testing::TemporaryFolder;

// 3 × 1024 × 1024 = 3145728 bytes, so half the client is 1572864 bytes.
constexpr std::size_t client_size = 3 * 1024 * 1024;

// Every entry built here has the served client's real size; only the one-byte-short case changes
// it.
FileEntry standalone(std::string version, std::string hash) {
    return testing::standalone_entry(std::move(version), std::move(hash), client_size);
}

// The real number of retries, without the pauses.
constexpr RetrySchedule without_pauses = testing::retries_without_pauses(5);

// The default idle limit, no stop token, and the given trust for https origins.
DownloadSettings trusting(platform::http::Trust trust, RetrySchedule retry = without_pauses) {
    return {.trust = std::move(trust), .idle_time_limit = default_idle_time_limit, .stop = {}, .retry = retry};
}

DownloadSettings idle_limit(std::chrono::milliseconds limit, std::stop_token stop = {},
                            RetrySchedule retry = without_pauses) {
    // No trust, so these settings suit only the plain-http origins.
    return {.trust = {}, .idle_time_limit = limit, .stop = std::move(stop), .retry = retry};
}

// The entries of a game folder with an earlier client after a failed download.
using Entries = std::vector<std::string>;
// Expected folder entries after a failed download. Nothing new at all; the partial file and its
// .json kept beside the earlier files; or the same plus launcher.log, written in the cases run
// with five retries after a transport failure.
const Entries only_earlier_files{"client.jar", "manifest.json"};
const Entries partial_kept{"client.jar", "client.jar.partial", "client.jar.partial.json", "manifest.json"};
const Entries partial_kept_after_retries{"client.jar", "client.jar.partial", "client.jar.partial.json", "launcher.log",
                                         "manifest.json"};

// One site for the suite, serving a 3 MiB client as versions 2.3.0 and 2.3.0-b.
class ClientDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("download-content");
        // The bytes come from seed 7, and the hash is taken from those bytes, so entries built
        // with hash_ always match the served client.
        client_ = testing::pseudo_random_bytes(client_size, 7);
        hash_ = testing::sha256_hex(client_);
        testing::write_bytes(*content_ / "download/standalone/2.3.0", client_);
        // The same bytes under both versions, so the entry's version picks the address while the
        // hash stays the same.
        testing::write_bytes(*content_ / "download/standalone/2.3.0-b", client_);
        // check_for_updates reads this manifest after an install, and its latest version matches
        // the one recorded then.
        testing::write_bytes(*content_ / "manifest.json", R"({"latest": {"standalone": "2.3.0"}, "files": [)" +
                                                              record::to_json(standalone("2.3.0", hash_)).dump() +
                                                              "]}");
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        delete site_;
        delete content_;
    }

    // A launcher folder that already holds an earlier client and its manifest.
    void install_earlier_client() {
        testing::write_bytes(launcher_ / "client.jar", "earlier client");
        testing::write_bytes(launcher_ / "manifest.json", "earlier manifest");
    }

    UpdateInfo info_for(FileEntry entry) {
        // The install's version is always 2.3.0, whatever version the entry names.
        return UpdateInfo{.updateAvailable = true, .version = "2.3.0", .file = entry};
    }

    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
    static inline std::string client_;
    static inline std::string hash_;
    TemporaryFolder launcher_{"download-launcher"};
    RecordingEvents events_;
};

// The exact text download_update writes: two-space indents, null for the three other kinds, and a
// single entry. url_line is either empty or a whole line ending in a comma and newline. Tests
// compare the files byte for byte.
std::string local_manifest(std::string_view version, std::string_view entry_version, std::string_view url_line,
                           std::string_view hash, std::string_view changelog) {
    return "{\n"
           "  \"latest\": {\n"
           "    \"standalone\": \"" +
           std::string(version) +
           "\",\n"
           "    \"windows\": null,\n"
           "    \"macos\": null,\n"
           "    \"linux\": null\n"
           "  },\n"
           "  \"files\": [\n"
           "    {\n"
           "      \"os\": \"standalone\",\n"
           "      \"version\": \"" +
           std::string(entry_version) + "\",\n" + std::string(url_line) +
           "      \"size\": " + std::to_string(client_size) +
           ",\n"
           "      \"hash\": \"" +
           std::string(hash) +
           "\",\n"
           "      \"changelog\": " +
           std::string(changelog) +
           "\n"
           "    }\n"
           "  ]\n"
           "}";
}

// The address is built from the site and the entry's version, never from the entry's url. The
// manifest records the check's version in latest and the entry's version in files. updateAvailable
// false still installs.
TEST_F(ClientDownload, InstallsTheVerifiedClientAndRecordsItsVersion) {
    struct Case {
        const char* name;
        std::string site;
        UpdateInfo info;
        std::string manifest;
    };
    auto with_url = standalone("2.3.0", hash_);
    with_url.url = "https://elsewhere.invalid/ignored.jar";
    with_url.changelog = "Combat fixes";
    auto not_due = info_for(standalone("2.3.0", hash_));
    not_due.updateAvailable = false;
    const Case cases[] = {
        {"entry without url or changelog", site_->origin(), info_for(standalone("2.3.0", hash_)),
         local_manifest("2.3.0", "2.3.0", "", hash_, "null")},
        {"entry with url and changelog; the url is not used", site_->origin(), info_for(with_url),
         local_manifest("2.3.0", "2.3.0", "      \"url\": \"https://elsewhere.invalid/ignored.jar\",\n", hash_,
                        "\"Combat fixes\"")},
        {"the entry's version names the download, the check's the install", site_->origin(),
         info_for(standalone("2.3.0-b", hash_)), local_manifest("2.3.0", "2.3.0-b", "", hash_, "null")},
        {"updateAvailable false", site_->origin(), not_due, local_manifest("2.3.0", "2.3.0", "", hash_, "null")},
        {"redirected to another host's https address", site_->mode("redirect-chain/1"),
         info_for(standalone("2.3.0", hash_)), local_manifest("2.3.0", "2.3.0", "", hash_, "null")},
        {"chunked, without a length", site_->mode("chunked"), info_for(standalone("2.3.0", hash_)),
         local_manifest("2.3.0", "2.3.0", "", hash_, "null")},
    };
    for (const auto& c : cases) {
        // A folder per case keeps one case's files out of the next.
        TemporaryFolder launcher("download-launcher");
        testing::write_bytes(launcher / "client.jar", "earlier client");
        RecordingEvents events;

        auto answer = download_update(launcher.path(), c.site, c.info, events, trusting(site_->trust()));
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_TRUE(testing::read_bytes(launcher / "client.jar") == client_) << c.name;
        EXPECT_EQ(testing::read_bytes(launcher / "manifest.json"), c.manifest) << c.name;
        // Only the two files remain; no partial file, .json or log is left after success.
        EXPECT_EQ(testing::folder_entries(launcher.path()), (std::vector<std::string>{"client.jar", "manifest.json"}))
            << c.name;
        ASSERT_FALSE(events.events.empty()) << c.name;
        EXPECT_EQ(events.events.back().second["percentage"], 100) << c.name;

        // The served manifest's latest is 2.3.0, matching what was recorded, so no update is
        // offered.
        auto next_check = check_for_updates(launcher.path(), site_->origin());
        ASSERT_TRUE(next_check) << c.name << ": " << next_check.error();
        EXPECT_FALSE(next_check->updateAvailable) << c.name;
    }
}

TEST_F(ClientDownload, LeavesBothFilesAsTheyWereWhenTheClientIsNotVerified) {
    // The 404 page is fetched directly so that its hash, which the download will compute, is
    // known.
    auto not_found_page = platform::http::get(site_->mode("html-404") + "/download/standalone/2.3.0", {});
    ASSERT_TRUE(not_found_page);
    // The wrong-hash mode's manifest supplies an entry whose expected hash is 64 zeros.
    auto wrong_hash_check = check_for_updates(launcher_.path(), site_->mode("wrong-hash"));
    ASSERT_TRUE(wrong_hash_check);
    const std::string closed = testing::closed_origin();

    std::string upper_hash = hash_;
    // Hashes are compared as text: an upper-case expected hash fails against the lower-case
    // digest.
    std::ranges::transform(upper_hash, upper_hash.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    struct Case {
        const char* name;
        std::string site;
        UpdateInfo info;
        platform::http::Trust trust;
        std::string error;  // whole text, or its start when it ends with "..."
        Entries entries = only_earlier_files;
    };
    // With no file entry the closed origin would only give a connect error, so the exact error
    // shows that no request was made.
    const Case cases[] = {
        {"no file entry; nothing is asked of the site",
         closed,
         UpdateInfo{true, "2.3.0", std::nullopt},
         {},
         "No file entry found"},
        {"hash in upper case",
         site_->origin(),
         info_for(standalone("2.3.0", upper_hash)),
         {},
         "Hash mismatch! Expected: " + upper_hash + ", Got: " + hash_},
        {"a 404 page instead of the client",
         site_->mode("html-404"),
         info_for(standalone("2.3.0", hash_)),
         {},
         "Hash mismatch! Expected: " + hash_ + ", Got: " + testing::sha256_hex(not_found_page->body)},
        {"a manifest with a wrong digest",
         site_->mode("wrong-hash"),
         *wrong_hash_check,
         {},
         "Hash mismatch! Expected: " + std::string(64, '0') + ", Got: " + hash_},
        {"the body breaks off half way",
         site_->mode("break-off"),
         info_for(standalone("2.3.0", hash_)),
         {},
         "Failed to read bytes: transfer closed with " + std::to_string(client_size - client_size / 2) +
             " bytes remaining to read",
         partial_kept_after_retries},
        {"nothing listens",
         closed,
         info_for(standalone("2.3.0", hash_)),
         {},
         "Download failed: Failed to connect to 127.0.0.1 port ...",
         {"client.jar", "launcher.log", "manifest.json"}},
        {"the site's certificate is not trusted",
         site_->https_origin(),
         info_for(standalone("2.3.0", hash_)),
         {},
         "Download failed: SSL certificate problem: self-signed certificate"},
        {"a redirect from https to plain http", site_->https_origin() + "/modes/to-http",
         info_for(standalone("2.3.0", hash_)), site_->trust(),
         "Download failed: refused a redirect from https to plain http: " + site_->origin() +
             "/download/standalone/2.3.0"},
        {"a version that makes no address",
         site_->origin(),
         info_for(standalone("2 3 0", hash_)),
         {},
         "Download failed: URL using bad/illegal format or missing URL"},
    };
    for (const auto& c : cases) {
        TemporaryFolder launcher("download-launcher");
        testing::write_bytes(launcher / "client.jar", "earlier client");
        testing::write_bytes(launcher / "manifest.json", "earlier manifest");
        auto answer = download_update(launcher.path(), c.site, c.info, events_, trusting(c.trust));
        ASSERT_FALSE(answer) << c.name;
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(answer.error().starts_with(c.error.substr(0, c.error.size() - 3)))
                << c.name << ": " << answer.error();
        } else {
            EXPECT_EQ(answer.error(), c.error) << c.name;
        }
        // On every failure both earlier files keep their bytes.
        EXPECT_EQ(testing::read_bytes(launcher / "client.jar"), "earlier client") << c.name;
        EXPECT_EQ(testing::read_bytes(launcher / "manifest.json"), "earlier manifest") << c.name;
        EXPECT_EQ(testing::folder_entries(launcher.path()), c.entries) << c.name;
    }
}

TEST_F(ClientDownload, FirstInstallMakesTheGameFolderForItsOwnerAlone) {
    // Neither folder exists yet, so the download must create both.
    auto game_folder = launcher_ / "share" / "VelmorLauncher";
    auto answer = download_update(game_folder, site_->origin(), info_for(standalone("2.3.0", hash_)), events_,
                                  trusting(site_->trust()));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(testing::read_bytes(game_folder / "client.jar") == client_);
    for (const auto& made : {game_folder, game_folder.parent_path()}) {
        // Each folder the download makes gets mode 0700, owner_all.
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
    }
}

TEST_F(ClientDownload, TheNewClientGetsAPlainModeWhateverTheOldOneHad) {
    // A fixed umask keeps the expected 0644 from depending on the environment; the old one is
    // restored after the cases.
    const mode_t umask_before = ::umask(022);
    struct Case {
        const char* name;
        mode_t old_mode;
        bool old_is_link;
    };
    const Case cases[] = {
        {"a set-user-ID file behind a link", 04755, true},
        {"a file that others may write", 0666, false},
        {"a set-group-ID executable", 02775, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder launcher("download-launcher");
        auto old_client = c.old_is_link ? launcher / "elsewhere.jar" : launcher / "client.jar";
        testing::write_bytes(old_client, "earlier client");
        ASSERT_EQ(::chmod(old_client.c_str(), c.old_mode), 0);
        // client.jar becomes a link to the set-user-ID file elsewhere.
        if (c.old_is_link) std::filesystem::create_symlink(old_client, launcher / "client.jar");

        auto answer = download_update(launcher.path(), site_->origin(), info_for(standalone("2.3.0", hash_)), events_);
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        struct stat installed {};
        // lstat does not follow links, so S_ISREG shows the link itself was replaced rather than
        // written through.
        ASSERT_EQ(::lstat((launcher / "client.jar").c_str(), &installed), 0);
        EXPECT_TRUE(S_ISREG(installed.st_mode)) << c.name;
        // Masking with 07777 keeps the special bits, so any set-user-ID or set-group-ID bit left
        // over, or write access for others, fails this.
        EXPECT_EQ(installed.st_mode & 07777, 0644u) << c.name;
    }
    ::umask(umask_before);
}

// Replacing a file with a folder holding "keep" makes the rename fail with EISDIR (os error 21).
// client.jar is replaced before manifest.json. A blocked client.jar keeps the verified bytes as a
// partial file. A blocked manifest.json leaves the new client installed, and that error has no
// "Failed to save file:" prefix.
TEST_F(ClientDownload, ReplacesEachFileWholeOrNotAtAll) {
    struct Case {
        const char* name;
        const char* blocked;  // turned into a folder that a file cannot replace
        std::string error;
        Entries entries;
    };
    const Case cases[] = {
        {"client.jar cannot be replaced: the earlier client stays, the manifest is untouched, the verified bytes "
         "wait for the next attempt",
         "client.jar", "Failed to save file: Is a directory (os error 21) in ", partial_kept},
        {"manifest.json cannot be replaced: the verified client is in place", "manifest.json",
         "Is a directory (os error 21) in ", only_earlier_files},
    };
    for (const auto& c : cases) {
        TemporaryFolder launcher("download-launcher");
        testing::write_bytes(launcher / "client.jar", "earlier client");
        testing::write_bytes(launcher / "manifest.json", "earlier manifest");
        std::filesystem::remove(launcher / c.blocked);
        // write_bytes creates the parent folders, so this makes the blocking folder.
        testing::write_bytes(launcher / c.blocked / "keep", "in use");

        auto answer = download_update(launcher.path(), site_->origin(), info_for(standalone("2.3.0", hash_)), events_);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error + launcher.path().string()) << c.name;
        if (std::string(c.blocked) == "client.jar") {
            EXPECT_EQ(testing::read_bytes(launcher / "manifest.json"), "earlier manifest") << c.name;
        } else {
            EXPECT_TRUE(testing::read_bytes(launcher / "client.jar") == client_) << c.name;
        }
        EXPECT_EQ(testing::folder_entries(launcher.path()), c.entries)
            << c.name << ": no temporary file is left behind";
        // The manifest was not updated in either case, so the next check offers 2.3.0 again.
        // value() throws if the check itself fails.
        EXPECT_TRUE(check_for_updates(launcher.path(), site_->origin()).value().updateAvailable)
            << c.name << ": the next check offers the update again";
    }
}

// The body is cut off once it exceeds the entry's size; one_byte_short makes the full client one
// byte too long. Bodies that overrun are removed. A stalled body keeps its partial file. A site
// that never answers fails before any body arrives, so its error has the "Download failed:"
// prefix.
TEST_F(ClientDownload, StopsAtOnceOnABodyThatCannotBeTheClient) {
    using namespace std::chrono_literals;
    auto one_byte_short = standalone("2.3.0", hash_);
    one_byte_short.size = client_size - 1;
    struct Case {
        const char* name;
        std::string site;
        FileEntry entry;
        std::string error;
        Entries entries = only_earlier_files;
    };
    const Case cases[] = {
        {"a body without end", site_->mode("endless-body"), standalone("2.3.0", hash_),
         "Failed to read bytes: response larger than " + std::to_string(client_size) + " bytes"},
        {"one byte more than the manifest's size", site_->origin(), one_byte_short,
         "Failed to read bytes: response larger than " + std::to_string(client_size - 1) + " bytes"},
        {"a body that stalls half way", site_->mode("stalled-body"), standalone("2.3.0", hash_),
         "Failed to read bytes: no data for 300 ms", partial_kept},
        {"a site that never answers", site_->mode("stall"), standalone("2.3.0", hash_),
         "Download failed: no data for 300 ms"},
    };
    for (const auto& c : cases) {
        TemporaryFolder launcher("download-launcher");
        testing::write_bytes(launcher / "client.jar", "earlier client");
        testing::write_bytes(launcher / "manifest.json", "earlier manifest");
        // A stalled answer holds one of the site's workers for minutes; one attempt each is enough here.
        auto answer = download_update(launcher.path(), c.site, info_for(c.entry), events_,
                                      idle_limit(300ms, {}, testing::retries_without_pauses(0)));
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
        EXPECT_EQ(testing::read_bytes(launcher / "client.jar"), "earlier client") << c.name;
        EXPECT_EQ(testing::read_bytes(launcher / "manifest.json"), "earlier manifest") << c.name;
        EXPECT_EQ(testing::folder_entries(launcher.path()), c.entries)
            << c.name << ": what cannot be the client is removed, what was cut short is kept";
    }
}

TEST_F(ClientDownload, AWriteThatFailsStopsTheTransferAndKeepsTheEarlierClientWhole) {
    using namespace std::chrono_literals;
    // On the stalled body, a download that went on after the failed write
    // would end with the idle limit's text instead.
    for (const auto& site : {site_->origin(), site_->mode("stalled-body")}) {
        TemporaryFolder launcher("download-launcher");
        testing::write_bytes(launcher / "client.jar", "earlier client");
        testing::write_bytes(launcher / "manifest.json", "earlier manifest");
        // The limit is a third of the client, about 1 MiB, so a write fails with EFBIG (os error
        // 27) part way. The lambda's string is what comes back.
        auto error = testing::run_with_file_size_limit(client_size / 3, [&] {
            auto answer =
                download_update(launcher.path(), site, info_for(standalone("2.3.0", hash_)), events_, idle_limit(20s));
            // "<installed>" makes a success visible in the comparison.
            return answer ? std::string("<installed>") : answer.error();
        });
        EXPECT_EQ(error, "Failed to save file: File too large (os error 27) in " + launcher.path().string()) << site;
        EXPECT_EQ(testing::read_bytes(launcher / "client.jar"), "earlier client") << site;
        EXPECT_EQ(testing::read_bytes(launcher / "manifest.json"), "earlier manifest") << site;
        // What did reach the disk is kept, for when there is room again.
        EXPECT_EQ(testing::folder_entries(launcher.path()), partial_kept) << site;
        auto kept = testing::read_bytes(launcher / "client.jar.partial");
        // The partial file must be a non-empty prefix of the client.
        EXPECT_TRUE(kept.size() > 0 && kept == client_.substr(0, kept.size())) << site;
    }
}

// The stalled-body mode sends half the client and then stops sending. Only the stop request can
// end the transfer well before the 20 s idle limit.
TEST_F(ClientDownload, AStopRequestEndsTheTransferAndKeepsWhatArrived) {
    using namespace std::chrono_literals;
    install_earlier_client();
    std::stop_source closing;
    std::atomic<bool> answered = false;
    // Waits for the first half of the client to land in the new file, then stops.
    std::jthread closer([&] {
        auto new_file_holds_half = [&] {
            std::error_code error;
            auto size = std::filesystem::file_size(launcher_ / "client.jar.partial", error);
            // The size is read with an error code so that a partial file that does not yet exist
            // reads as not ready.
            return !error && size >= client_size / 2;
        };
        while (!answered && !new_file_holds_half()) std::this_thread::sleep_for(20ms);
        closing.request_stop();
    });
    // A download that ignored the request would end with the idle limit's text instead.
    auto answer = download_update(launcher_.path(), site_->mode("stalled-body"), info_for(standalone("2.3.0", hash_)),
                                  events_, idle_limit(20s, closing.get_token()));
    answered = true;
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to read bytes: cancelled");
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), "earlier client");
    EXPECT_EQ(testing::folder_entries(launcher_.path()), partial_kept);
    // Exactly the first half arrived before the stop, and all of it is kept.
    EXPECT_TRUE(testing::read_bytes(launcher_ / "client.jar.partial") == client_.substr(0, client_size / 2));
}

TEST_F(ClientDownload, ReportsProgressRisingToOneHundredBeforeTheAnswer) {
    // Throttled to about half a second for the whole client, so that several events are due.
    GameSite slow_site(content_->path(), {"--throttle", std::to_string(client_size * 2)});
    bridge::CommandTable table;
    // Registered as a background command; InlineThreads runs it at once, so each event and then
    // the answer land in delivered in order.
    table.add(bridge::command("download_update", bridge::RunsOn::Background,
                              bridge::arguments<UpdateInfo>("updateInfo"),
                              [&](bridge::EventSink& events, const UpdateInfo& info) {
                                  return download_update(launcher_.path(), slow_site.origin(), info, events);
                              }));
    testing::InlineThreads threads;
    bridge::Dispatcher dispatcher(table, threads, threads, threads);
    dispatcher.dispatch("download_update", Json{{"updateInfo", record::to_json(info_for(standalone("2.3.0", hash_)))}},
                        [&](bridge::Answer answer) { threads.delivered.push_back("answer " + answer.value().dump()); });

    // At least three progress events, plus the answer.
    ASSERT_GE(threads.delivered.size(), 4u);
    // A successful download answers with JSON null.
    EXPECT_EQ(threads.delivered.back(), "answer null");
    int previous = -1;
    // Every line but the last must be a progress event with exactly percentage, speed and eta. The
    // percentage never falls, starting against −1.
    for (std::size_t i = 0; i + 1 < threads.delivered.size(); ++i) {
        const std::string& line = threads.delivered[i];
        ASSERT_TRUE(line.starts_with("download-progress ")) << line;
        auto payload = Json::parse(line.substr(std::string_view("download-progress ").size()));
        ASSERT_EQ(payload.size(), 3u) << line;
        ASSERT_TRUE(payload["percentage"].is_number_integer() && payload["speed"].is_number() &&
                    payload["eta"].is_number_integer())
            << line;
        EXPECT_GE(payload["percentage"].get<int>(), previous) << line;
        previous = payload["percentage"].get<int>();
    }
    // 18 is the length of "download-progress ". The first event must come before completion.
    EXPECT_LT(Json::parse(threads.delivered.front().substr(18))["percentage"].get<int>(), 100);
    EXPECT_EQ(previous, 100);
}

}  // namespace
}  // namespace velmor::update
