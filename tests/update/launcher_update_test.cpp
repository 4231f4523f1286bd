// The launcher's own release, as velmor-release publishes it and nginx serves
// it over HTTPS: the installer fetched and verified for an installed copy,
// each refusal with its reason in the log and nothing fetched, a portable copy
// that is told and left alone, the next start's word on the install, and a
// release key rotated through a launcher release.

#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/game_site.hpp"
#include "update/launcher_update.hpp"
#include "update/nginx_site.hpp"
#include "update/release_site.hpp"

namespace velmor::update {
namespace {

using testing::TemporaryFolder;

// The launcher log's messages, each "[LEVEL] message" without its time stamp.
std::vector<std::string> log_messages(const std::filesystem::path& game_folder) {
    std::vector<std::string> messages;
    // A game folder without a log gives no messages rather than an error.
    if (!std::filesystem::exists(game_folder / "launcher.log")) return messages;
    std::string text = testing::read_bytes(game_folder / "launcher.log");
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // Keeps what follows the first "] ", so the time stamp must be the first bracketed part of
        // each line.
        messages.push_back(line.substr(line.find("] ") + 2));
        // A last line without a newline is still taken; a final newline ends the loop with no
        // empty message added.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return messages;
}

class LauncherUpdate : public testing::ReleaseSiteTest {
protected:
    // Empties the published site and the game folder; the table-driven tests call it again before
    // each case so that every case starts from nothing.
    void SetUp() override {
        clear_site();
        for (const auto& entry : std::filesystem::directory_iterator(game_.path())) {
            std::filesystem::remove_all(entry.path());
        }
    }

    static void publish_launcher(const std::string& version, const std::string& installer_bytes,
                                 const std::string& key_name) {
        // The launcher's release goes through the same publish helper as the client's, with
        // "publish-launcher" as its last argument.
        publish(version, installer_bytes, key_name, "publish-launcher");
    }

    // By default an installed copy at version 1.4.0 asks the nginx site, and the download trusts
    // that site's certificate.
    std::optional<VerifiedInstaller> fetch(std::vector<std::string> release_keys, std::string own_version = "1.4.0",
                                           LauncherCopy copy = LauncherCopy::Installed,
                                           std::string site = nginx_->origin()) {
        return fetch_launcher_update(
            game_.path(), site,
            {.own_version = std::move(own_version),
             .copy = copy,
             .release_keys = std::move(release_keys),
             .download = {
                 .trust = nginx_->trust(), .idle_time_limit = default_idle_time_limit, .stop = {}, .retry = {}}});
    }

    TemporaryFolder game_{"launcher-game"};
};

TEST_F(LauncherUpdate, AnInstalledCopyFetchesAndVerifiesTheInstallerOfANewerRelease) {
    const std::string installer = testing::pseudo_random_bytes(300'000, 7);
    publish_launcher("1.5.0", installer, "a.key");

    // key_a_ must be the public half of a.key, since only that key can make this fetch succeed.
    auto ready = fetch({key_a_});
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->version, "1.5.0");
    EXPECT_EQ(ready->path, game_ / "launcher-setup.exe");
    EXPECT_EQ(testing::read_bytes(ready->path), installer);
    // The serial accepted, and the digest of the manifest accepted with it.
    EXPECT_EQ(testing::read_bytes(game_ / "launcher-release-serial"),
              "1 " + testing::sha256_hex(testing::read_bytes(*site_ / "launcher.json")));
    EXPECT_EQ(log_messages(game_.path()),
              std::vector<std::string>{
                  "[INFO] Launcher 1.5.0 is downloaded and verified; it installs when the launcher closes"});
    // The manifest, then its signature, then the installer: nothing is downloaded before the
    // manifest is verified.
    EXPECT_EQ(nginx_->take_requests(), (std::vector<std::string>{
                                           "GET /launcher.json 200 HTTP/2.0",
                                           "GET /launcher.json.sig 200 HTTP/2.0",
                                           "GET /download/launcher/1.5.0 200 HTTP/2.0",
                                       }));

    // The next start finds it fetched already and asks for the manifest alone.
    ASSERT_TRUE(fetch({key_a_}));
    EXPECT_EQ(nginx_->take_requests(), (std::vector<std::string>{
                                           "GET /launcher.json 200 HTTP/2.0",
                                           "GET /launcher.json.sig 200 HTTP/2.0",
                                       }));
}

TEST_F(LauncherUpdate, EachRefusalFetchesNoInstallerAndLogsWhy) {
    const std::string installer = testing::pseudo_random_bytes(40'000, 8);
    struct Case {
        const char* name;
        // Prepares the site, and at times the game folder, for one case after SetUp has emptied
        // both.
        std::function<void()> serve;
        std::vector<std::string> release_keys;
        std::string own_version;
        std::string log;
        // Empty means the nginx origin.
        std::string site = {};
    };
    const Case cases[] = {
        {"no signature",
         [&] {
             publish_launcher("1.5.0", installer, "a.key");
             std::filesystem::remove(*site_ / "launcher.json.sig");
         },
         {key_a_},
         "1.4.0",
         "[ERROR] Launcher update refused: Failed to fetch launcher signature: HTTP 404"},
        {"a signature by another key",
         [&] { publish_launcher("1.5.0", installer, "b.key"); },
         {key_a_},
         "1.4.0",
         "[ERROR] Launcher update refused: Failed to verify launcher manifest: no trusted release key signed it"},
        {"an older serial than one accepted before",
         [&] {
             publish_launcher("1.5.0", installer, "a.key");
             // A bare serial of 4 from before; the site's first release carries serial 1, which is
             // below it.
             testing::write_bytes(game_ / "launcher-release-serial", "4");
         },
         {key_a_},
         "1.4.0",
         "[ERROR] Launcher update refused: Failed to verify launcher manifest: release serial 1 is below 4, the "
         "highest this launcher has accepted"},
        {"an installer that is not the one signed",
         [&] {
             publish_launcher("1.5.0", installer, "a.key");
             std::string other = installer;
             // Flipping the lowest bit of byte 100 changes the installer but not the signed
             // manifest, so the refusal comes from the hash check during the download rather than
             // from verification.
             other[100] = static_cast<char>(other[100] ^ 1);
             testing::write_bytes(*site_ / "download/launcher/1.5.0", other);
         },
         {key_a_},
         "1.4.0",
         "[ERROR] Launcher update download failed: Hash mismatch! Expected: " + testing::sha256_hex(installer) +
             ", Got: " +
             [&] {
                 std::string other = installer;
                 other[100] = static_cast<char>(other[100] ^ 1);
                 return testing::sha256_hex(other);
             }()},
        {"a lower version than this launcher's",
         [&] { publish_launcher("1.5.0", installer, "a.key"); },
         {key_a_},
         "1.10.0",
         "[ERROR] Launcher update refused: the site's launcher 1.5.0 is older than this one (1.10.0)"},
        {"a launcher that trusts no key",
         [&] { publish_launcher("1.5.0", installer, "a.key"); },
         {},
         "1.4.0",
         "[ERROR] Launcher update refused: this launcher trusts no release key"},
        {"a site that is not https",
         [&] { publish_launcher("1.5.0", installer, "a.key"); },
         {key_a_},
         "1.4.0",
         "[ERROR] Launcher update refused: the site is not served over https (http://play.example.invalid)",
         "http://play.example.invalid"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.serve();
        // A case with no site of its own uses the nginx origin.
        auto ready =
            fetch(c.release_keys, c.own_version, LauncherCopy::Installed, c.site.empty() ? nginx_->origin() : c.site);
        EXPECT_FALSE(ready) << c.name;
        EXPECT_EQ(log_messages(game_.path()), std::vector<std::string>{c.log}) << c.name;
        // No installer, partial download or install record may remain after any refusal.
        for (const char* name : {"launcher-setup.exe", "launcher-setup.exe.partial", "launcher-update.json"}) {
            EXPECT_FALSE(std::filesystem::exists(game_ / name)) << c.name << ": " << name;
        }
    }
}

TEST_F(LauncherUpdate, ACurrentLauncherFetchesNothingAndSaysNothing) {
    publish_launcher("1.4.0", "installer", "a.key");
    testing::write_bytes(game_ / "launcher-setup.exe", "an installer from before");
    // The same version as the site's is no update, so nothing is returned and nothing is logged.
    EXPECT_FALSE(fetch({key_a_}, "1.4.0"));
    EXPECT_EQ(log_messages(game_.path()), std::vector<std::string>{});
    // An installer fetched before and installed since is removed.
    EXPECT_FALSE(std::filesystem::exists(game_ / "launcher-setup.exe"));
}

TEST_F(LauncherUpdate, APortableCopyIsToldOfANewerReleaseAndFetchesNothing) {
    publish_launcher("1.5.0", "installer", "a.key");
    // The portable copy is told in the log, but only the manifest and its signature are requested
    // and no installer is written.
    EXPECT_FALSE(fetch({key_a_}, "1.4.0", LauncherCopy::Portable));
    EXPECT_EQ(
        log_messages(game_.path()),
        std::vector<std::string>{"[INFO] Launcher 1.5.0 is available; this portable copy (1.4.0) is not replaced"});
    EXPECT_EQ(nginx_->take_requests(), (std::vector<std::string>{
                                           "GET /launcher.json 200 HTTP/2.0",
                                           "GET /launcher.json.sig 200 HTTP/2.0",
                                       }));
    EXPECT_FALSE(std::filesystem::exists(game_ / "launcher-setup.exe"));
}

TEST_F(LauncherUpdate, TheNextStartTellsHowTheInstallWent) {
    struct Case {
        const char* name;
        std::string running_version;
        std::string log;
        bool installer_kept;
    };
    const Case cases[] = {
        {"installed", "1.5.0", "[INFO] Launcher updated from 1.4.0 to 1.5.0", false},
        {"killed, failed or never started", "1.4.0",
         "[ERROR] The update of the launcher to 1.5.0 did not install; this is still 1.4.0, trying again", true},
    };
    for (const auto& c : cases) {
        SetUp();
        // The record needs an installer on disk so the case can show whether the report keeps it
        // or removes it.
        testing::write_bytes(game_ / "launcher-setup.exe", "installer");
        ASSERT_TRUE(
            record_started_install(game_.path(), "1.4.0", {.version = "1.5.0", .path = game_ / "launcher-setup.exe"}));
        // The running version decides the outcome: the recorded target means the install succeeded
        // and the installer is removed; the old version means it failed and the installer is kept
        // for another try.
        report_started_install(game_.path(), c.running_version);
        EXPECT_EQ(log_messages(game_.path()), std::vector<std::string>{c.log}) << c.name;
        // The record is removed in both outcomes, which is why a second report has nothing to say.
        EXPECT_FALSE(std::filesystem::exists(game_ / "launcher-update.json")) << c.name;
        EXPECT_EQ(std::filesystem::exists(game_ / "launcher-setup.exe"), c.installer_kept) << c.name;
        // Told once: a later start says nothing more.
        report_started_install(game_.path(), c.running_version);
        // Still one message after the second report: the outcome is logged only once.
        EXPECT_EQ(log_messages(game_.path()).size(), 1u) << c.name;
    }
}

// A: the key every launcher trusts today; B: the new one. A launcher release
// signed by A carries the trust in B; the next client, signed by B alone, then installs.
TEST_F(LauncherUpdate, AReleaseKeyRotatesThroughALauncherRelease) {
    // The installer's bytes are only a label here; trusting B is modelled by the rotated key list
    // passed below.
    publish_launcher("1.5.0", "launcher 1.5.0, trusting A and B", "a.key");
    auto ready = fetch({key_a_});
    ASSERT_TRUE(ready);
    EXPECT_EQ(testing::read_bytes(ready->path), "launcher 1.5.0, trusting A and B");

    const std::string client = testing::pseudo_random_bytes(60'000, 9);
    // A client release, not a launcher release, signed by B alone.
    publish("2.4.0", client, "b.key");
    // The launcher from before still refuses it...
    auto refused = check_for_updates(game_.path(), nginx_->origin(), nginx_->trust(), std::vector{key_a_});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to verify manifest: no trusted release key signed it");
    // ...and the one it installed takes it.
    const std::vector<std::string> rotated{key_a_, key_b_};
    auto due = check_for_updates(game_.path(), nginx_->origin(), nginx_->trust(), rotated);
    ASSERT_TRUE(due) << due.error();
    EXPECT_TRUE(due->updateAvailable);
    // Discards every event, since this test looks only at the files.
    struct NoEvents final : bridge::EventSink {
        void emit(std::string_view, Json) override {}
    } events;
    ASSERT_TRUE(download_update(
        game_.path(), nginx_->origin(), *due, events,
        {.trust = nginx_->trust(), .idle_time_limit = default_idle_time_limit, .stop = {}, .retry = {}}));
    EXPECT_EQ(testing::read_bytes(game_ / "client.jar"), client);
    // The two releases count their serials apart: the launcher's does not hold the client's back.
    EXPECT_EQ(testing::read_bytes(game_ / "release-serial"),
              "1 " + testing::sha256_hex(testing::read_bytes(*site_ / "manifest.json")));
    EXPECT_EQ(testing::read_bytes(game_ / "launcher-release-serial"),
              "1 " + testing::sha256_hex(testing::read_bytes(*site_ / "launcher.json")));
}

}  // namespace
}  // namespace velmor::update
