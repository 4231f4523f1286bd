// The update check with release keys, against releases that velmor-release
// published and nginx serves over HTTPS with HTTP/2, as a studio would; and a
// small site of the test's own that shows a publish caught half way.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/run_program.hpp"
#include "update/check.hpp"
#include "update/download.hpp"
#include "update/game_site.hpp"
#include "update/nginx_site.hpp"
#include "update/release_site.hpp"

namespace velmor::update {
namespace {

using testing::TemporaryFolder;

// Discards every event, so an install in these tests reports its progress nowhere and only its
// result and the files it leaves are checked.
struct NoEvents final : bridge::EventSink {
    void emit(std::string_view, Json) override {}
};

// These are the two requests one check makes when a manifest and its signature are both served.
// The refusal cases expect this list twice, because a signature that fails to verify makes the
// check fetch both once more.
const std::vector<std::string> manifest_and_signature = {
    "GET /manifest.json 200 HTTP/2.0",
    "GET /manifest.json.sig 200 HTTP/2.0",
};

// Each test publishes into the site folder with publish and checks through the nginx origin with
// nginx's trust, so every request in the logs arrives over HTTPS as HTTP/2.0.
class SignedRelease : public testing::ReleaseSiteTest {
protected:
    // Tests that loop over cases call this again by hand, so each case publishes into a site that
    // was cleared first.
    void SetUp() override { clear_site(); }

    // The launcher folder holds the install state: a successful check writes release-serial there,
    // as the tests below read back even when nothing is installed.
    std::expected<UpdateInfo, std::string> check(const std::vector<std::string>& release_keys) {
        return check_for_updates(launcher_.path(), nginx_->origin(), nginx_->trust(), release_keys);
    }

    // The download uses the same origin and trust as the check, the default idle limit, and no
    // stop or retry settings.
    std::expected<void, std::string> install(const UpdateInfo& info) {
        NoEvents events;
        return download_update(
            launcher_.path(), nginx_->origin(), info, events,
            {.trust = nginx_->trust(), .idle_time_limit = default_idle_time_limit, .stop = {}, .retry = {}});
    }

    // This folder outlives the loops inside a test; a test that needs a fresh launcher empties it
    // itself.
    TemporaryFolder launcher_{"signed-launcher"};
};

TEST_F(SignedRelease, APublishedReleaseInstallsAndTheNextOneUpdatesTheNextStart) {
    // Different seeds give two different payloads, so comparing client.jar shows which release was
    // installed.
    const std::string first = testing::pseudo_random_bytes(200'000, 1);
    const std::string second = testing::pseudo_random_bytes(150'000, 2);
    publish("1.0.0", first, "a.key");

    auto due = check({key_a_});
    ASSERT_TRUE(due) << due.error();
    EXPECT_TRUE(due->updateAvailable);
    ASSERT_TRUE(install(*due));
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), first);
    auto current = check({key_a_});
    ASSERT_TRUE(current) << current.error();
    EXPECT_FALSE(current->updateAvailable);
    // The record is the serial, a space, and the SHA-256 hex of the exact manifest bytes accepted.
    // The first publish gives serial 1 and the second gives serial 2.
    EXPECT_EQ(testing::read_bytes(launcher_ / "release-serial"),
              "1 " + testing::sha256_hex(testing::read_bytes(*site_ / "manifest.json")));

    publish("1.0.1", second, "a.key");
    auto next = check({key_a_});
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->updateAvailable);
    EXPECT_EQ(next->version, "1.0.1");
    ASSERT_TRUE(install(*next));
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), second);
    EXPECT_EQ(testing::read_bytes(launcher_ / "release-serial"),
              "2 " + testing::sha256_hex(testing::read_bytes(*site_ / "manifest.json")));

    // Reading the log in order: the first check fetches manifest and signature, and the install
    // fetches 1.0.0. The up-to-date check fetches manifest and signature again. The check after
    // the second publish and its install follow. An install makes a single download request and
    // does not fetch the manifest again.
    const std::vector<std::string> served = {
        "GET /manifest.json 200 HTTP/2.0",
        "GET /manifest.json.sig 200 HTTP/2.0",
        "GET /download/standalone/1.0.0 200 HTTP/2.0",
        "GET /manifest.json 200 HTTP/2.0",
        "GET /manifest.json.sig 200 HTTP/2.0",
        "GET /manifest.json 200 HTTP/2.0",
        "GET /manifest.json.sig 200 HTTP/2.0",
        "GET /download/standalone/1.0.1 200 HTTP/2.0",
    };
    EXPECT_EQ(nginx_->take_requests(), served);
}

TEST_F(SignedRelease, RefusesWhatTheStudioDidNotSignAndTouchesNoFile) {
    const std::string client = testing::pseudo_random_bytes(50'000, 3);
    struct Case {
        const char* name;
        std::function<void()> serve;  // publishes into the site folder
        std::vector<std::string> release_keys;
        std::string error;
    };
    // Swaps the first character after the first "hash": " key between '0' and '1' (any other
    // character becomes '0'). The manifest still parses but no longer matches its signature.
    const auto flip_one_byte = [] {
        std::string manifest = testing::read_bytes(*site_ / "manifest.json");
        auto digit = manifest.find("\"hash\": \"") + 9;
        manifest[digit] = manifest[digit] == '0' ? '1' : '0';
        testing::write_bytes(*site_ / "manifest.json", manifest);
    };
    // Each case pairs a way of breaking the site with the keys the launcher trusts and the exact
    // error the check must return.
    const Case cases[] = {
        {"a manifest changed by one byte",
         [&] {
             publish("2.0.0", client, "a.key");
             flip_one_byte();
         },
         {key_a_},
         "Failed to verify manifest: no trusted release key signed it"},
        {"a signature by another key",
         [&] { publish("2.0.0", client, "b.key"); },
         {key_a_},
         "Failed to verify manifest: no trusted release key signed it"},
        {"no signature",
         [&] {
             publish("2.0.0", client, "a.key");
             std::filesystem::remove(*site_ / "manifest.json.sig");
         },
         {key_a_},
         "Failed to verify manifest: the site has no signature (HTTP 404)"},
        {"a signature that is no signature",
         [&] {
             publish("2.0.0", client, "a.key");
             testing::write_bytes(*site_ / "manifest.json.sig", "signed!\n");
         },
         {key_a_},
         "Failed to verify manifest: the signature is not Base64 of a 64-byte P-256 signature"},
        {"a release key that is no key",
         [&] { publish("2.0.0", client, "a.key"); },
         {"c2lnbmVkIQ=="},
         "Failed to verify manifest: no trusted release key signed it (release key 1 is not Base64 of an uncompressed "
         "P-256 point)"},
        {"a release key that is no point of the curve",
         [&] { publish("2.0.0", client, "a.key"); },
         {"BA" + std::string(85, 'A') + "="},
         "Failed to verify manifest: no trusted release key signed it (release key 1 is not a public key on P-256)"},
    };
    // Written before the cases so each case can prove the refused check left this file alone and
    // created no release-serial beside it.
    testing::write_bytes(launcher_ / "client.jar", "old client");
    for (const auto& c : cases) {
        SetUp();
        c.serve();
        auto answer = check(c.release_keys);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
        // A signature that does not verify may be a publish in progress: both are fetched once more.
        std::vector<std::string> twice = manifest_and_signature;
        twice.insert(twice.end(), manifest_and_signature.begin(), manifest_and_signature.end());
        // In the missing-signature case, both signature fetches, at positions 1 and 3, are logged
        // as 404.
        if (c.error.ends_with("(HTTP 404)")) twice[1] = twice[3] = "GET /manifest.json.sig 404 HTTP/2.0";
        EXPECT_EQ(nginx_->take_requests(), twice) << c.name;
        // Only client.jar may remain: no release-serial and no partial download.
        EXPECT_EQ(testing::folder_entries(launcher_.path()), std::vector<std::string>{"client.jar"}) << c.name;
        EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), "old client") << c.name;
    }
}

// Failures before the signature is looked at keep the check's usual texts.
TEST_F(SignedRelease, ASiteWithoutAManifestFailsAsWithoutKeys) {
    // Nothing is published, so nginx answers 404 with a page starting with '<'. Parsing fails and
    // the signature is never requested.
    auto answer = check({key_a_});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to parse manifest: parse error at line 1, column 1: syntax error while parsing value - invalid "
              "literal; last read: '<'");
    EXPECT_EQ(nginx_->take_requests(), std::vector<std::string>{"GET /manifest.json 404 HTTP/2.0"});
}

TEST_F(SignedRelease, RefusesAnOlderSignedManifestReplayedAfterANewerOne) {
    // Both publishes use a.key, so the old manifest and its signature stay genuine; only the
    // serial record can refuse them.
    publish("1.0.0", "first client", "a.key");
    const std::string old_manifest = testing::read_bytes(*site_ / "manifest.json");
    const std::string old_signature = testing::read_bytes(*site_ / "manifest.json.sig");
    publish("1.0.1", "second client", "a.key");
    // This check accepts serial 2 and records it without installing anything.
    ASSERT_TRUE(check({key_a_}));
    testing::write_bytes(launcher_ / "client.jar", "installed client");
    const std::string record = testing::read_bytes(launcher_ / "release-serial");

    // Serves the serial 1 manifest again with its valid signature.
    testing::write_bytes(*site_ / "manifest.json", old_manifest);
    testing::write_bytes(*site_ / "manifest.json.sig", old_signature);
    auto answer = check({key_a_});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "Failed to verify manifest: release serial 1 is below 2, the highest this launcher has accepted");
    // A refusal must leave both the recorded serial and the installed client as they were.
    EXPECT_EQ(testing::read_bytes(launcher_ / "release-serial"), record);
    EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), "installed client");
}

// Two manifests signed with one serial, as two publishes that raced would
// sign them: the launcher keeps to the one it accepted, also when it holds an
// earlier launcher's record of the serial alone.
TEST_F(SignedRelease, RefusesASecondManifestSignedWithTheSerialItAcceptedLast) {
    TemporaryFolder other_site("other-site");
    publish("1.0.0", "first client", "a.key");
    // Publishing into a separate folder signs a different manifest that, as the expected error
    // shows, also carries serial 1.
    publish("1.0.1", "other client", "a.key", "publish", other_site.path());
    const std::string accepted = testing::read_bytes(*site_ / "manifest.json");
    const std::string accepted_signature = testing::read_bytes(*site_ / "manifest.json.sig");
    const std::string accepted_record = "1 " + testing::sha256_hex(accepted);
    // Runs once with no record and once with a record holding the serial alone, as an earlier
    // launcher kept it. In both runs the accepted check rewrites it to serial plus hash.
    for (const char* record_before : {"", "1"}) {
        std::filesystem::remove_all(launcher_.path());
        std::filesystem::create_directories(launcher_.path());
        // An empty entry stands for writing no record at all.
        if (*record_before != '\0') testing::write_bytes(launcher_ / "release-serial", record_before);
        testing::write_bytes(*site_ / "manifest.json", accepted);
        testing::write_bytes(*site_ / "manifest.json.sig", accepted_signature);
        auto first = check({key_a_});
        ASSERT_TRUE(first) << record_before << ": " << first.error();
        EXPECT_EQ(testing::read_bytes(launcher_ / "release-serial"), accepted_record) << record_before;

        // Swaps in the other manifest and its signature. They verify under key_a_, so only the
        // stored hash for serial 1 tells them apart.
        std::filesystem::copy_file(other_site / "manifest.json", *site_ / "manifest.json",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(other_site / "manifest.json.sig", *site_ / "manifest.json.sig",
                                   std::filesystem::copy_options::overwrite_existing);
        auto second = check({key_a_});
        ASSERT_FALSE(second) << record_before;
        EXPECT_EQ(second.error(),
                  "Failed to verify manifest: release serial 1 is the highest this launcher has accepted, but with "
                  "other bytes")
            << record_before;
        EXPECT_EQ(testing::read_bytes(launcher_ / "release-serial"), accepted_record) << record_before;
    }
}

// A publish that lands between the check's two requests: the new manifest is
// served beside the old signature once, and beside its own when asked again.
TEST_F(SignedRelease, ASignatureThatLagsBehindItsManifestIsFetchedOnceMore) {
    publish("1.0.0", "first client", "a.key");
    const std::string old_signature = testing::read_bytes(*site_ / "manifest.json.sig");
    publish("1.0.1", "second client", "a.key");
    const std::string manifest = testing::read_bytes(*site_ / "manifest.json");
    const std::string new_signature = testing::read_bytes(*site_ / "manifest.json.sig");

    httplib::Server publishing_site;
    std::atomic<int> manifest_requests = 0;
    std::atomic<int> signature_requests = 0;
    publishing_site.Get("/manifest.json", [&](const httplib::Request&, httplib::Response& response) {
        ++manifest_requests;
        response.set_content(manifest, "application/json");
    });
    publishing_site.Get("/manifest.json.sig", [&](const httplib::Request&, httplib::Response& response) {
        // The first signature request gets the old signature and every later one the new. The
        // manifest is always the new one, so the first verify fails and the retry succeeds, which
        // gives two requests of each.
        response.set_content(signature_requests++ == 0 ? old_signature : new_signature, "text/plain");
    });
    // Bound sockets already listen: requests wait in the queue until the server serves them.
    int port = publishing_site.bind_to_any_port("127.0.0.1");
    // The jthread joins when it goes out of scope, so it only finishes once stop has been called.
    std::jthread serving([&] { publishing_site.listen_after_bind(); });
    const std::vector<std::string> release_keys{key_a_};
    // Plain HTTP with empty trust against the test's own server, whose answers depend on request
    // order.
    auto answer = check_for_updates(launcher_.path(), "http://127.0.0.1:" + std::to_string(port), {}, release_keys);
    // Stopped before any assertion, so an early return from ASSERT still lets the serving thread
    // end.
    publishing_site.stop();

    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->version, "1.0.1");
    EXPECT_EQ(manifest_requests, 2);
    EXPECT_EQ(signature_requests, 2);
}

TEST_F(SignedRelease, ALauncherWithTwoKeysAcceptsASiteSignedWithEither) {
    // The site is cleared before each key; the launcher trusts both keys, and each run's manifest
    // is signed by only one of them.
    for (const char* key : {"a.key", "b.key"}) {
        SetUp();
        publish("3.0.0", "client", key);
        auto answer = check({key_a_, key_b_});
        ASSERT_TRUE(answer) << key << ": " << answer.error();
        EXPECT_EQ(answer->version, "3.0.0") << key;
    }
}

}  // namespace
}  // namespace velmor::update
