/*
 * Tests check_for_updates against one local GameSite shared by the whole suite. Each test writes
 * the manifest it needs into the site's content folder and gets a fresh launcher folder from its
 * fixture. describe turns each answer into a single string, either compact JSON or "error: "
 * followed by the message. Most tests run a table of cases in a loop and name the case when it
 * fails; within one test, the cases share the launcher folder.
 */
#include "update/check.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "update/game_site.hpp"

namespace velmor::update {
namespace {

using testing::GameSite;
using testing::TemporaryFolder;

// Every entry has size 3 and a hash of 64 'c' characters, so only its kind and version vary. For
// example, ("standalone", "2.3.0") gives {"os": "standalone", "version": "2.3.0", "size": 3,
// "hash": "cc…c"}.
std::string entry_json(std::string_view os, std::string_view version) {
    return R"({"os": ")" + std::string(os) + R"(", "version": ")" + std::string(version) +
           R"(", "size": 3, "hash": ")" + std::string(64, 'c') + R"("})";
}

std::string manifest_json(std::string_view standalone, const std::vector<std::string>& entries) {
    std::string files;
    // The separator goes before every entry except the first, and no entries give "files": [].
    for (const auto& entry : entries) files += (files.empty() ? "" : ", ") + entry;
    // The "windows" version never appears in the expected answers, which carry only the standalone
    // version.
    return R"({"latest": {"standalone": ")" + std::string(standalone) + R"(", "windows": "9"}, "files": [)" + files +
           "]}";
}

// The latest standalone version and the single entry's version are the same text.
std::string local_manifest(std::string_view standalone) {
    return manifest_json(standalone, {entry_json("standalone", standalone)});
}

// One site for the whole suite; each test writes the manifest it needs.
class UpdateCheck : public ::testing::Test {
protected:
    // The site serves files from the content folder, so TearDownTestSuite deletes the site before
    // the folder.
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("check-content");
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        delete site_;
        delete content_;
    }

    // The site reads the file on each request, so the next check sees this text.
    void serve_manifest(const std::string& text) { testing::write_bytes(*content_ / "manifest.json", text); }

    std::string describe(const std::expected<UpdateInfo, std::string>& answer) {
        // The expected strings below depend on dump() writing keys in this order with no spaces.
        return answer ? record::to_json(*answer).dump() : "error: " + answer.error();
    }

    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
    // A new fixture is built for each test. The cases inside one test still share this folder, so
    // each case first removes what the last one wrote.
    TemporaryFolder launcher_{"check-launcher"};
};

// An update is offered unless the local manifest's latest standalone version equals the server's
// exactly as text and client.jar exists. So 1.0.10 against 1.0.9, an older server, a trailing
// blank or a leading V all count as different. The last case shows that a missing local manifest
// compares like an empty version.
TEST_F(UpdateCheck, ComparesVersionsAsTextsAndLooksForTheClient) {
    struct Case {
        const char* name;
        std::string server_version;
        std::optional<std::string> local_file;  // the local manifest's text, if there is one
        bool client_present;
        bool update_available;
    };
    const Case cases[] = {
        {"first start", "2.3.0", std::nullopt, false, true},
        {"installed and current", "2.3.0", local_manifest("2.3.0"), true, false},
        {"current version but client deleted", "2.3.0", local_manifest("2.3.0"), false, true},
        {"newer server by text", "1.0.10", local_manifest("1.0.9"), true, true},
        {"older server", "1.0.0", local_manifest("1.0.1"), true, true},
        {"local with a trailing blank", "2.3.0", local_manifest("2.3.0 "), true, true},
        {"local with a leading V", "2.3.0", local_manifest("V2.3.0"), true, true},
        {"local not JSON", "2.3.0", "not json", true, true},
        {"local without latest", "2.3.0", R"({"files": []})", true, true},
        {"empty server version, no local manifest, client present", "", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        serve_manifest(manifest_json(c.server_version, {entry_json("standalone", c.server_version)}));
        // std::filesystem::remove returns false for a file that is not there, without throwing, so
        // the first case starts cleanly.
        std::filesystem::remove(launcher_ / "manifest.json");
        std::filesystem::remove(launcher_ / "client.jar");
        if (c.local_file) testing::write_bytes(launcher_ / "manifest.json", *c.local_file);
        if (c.client_present) testing::write_bytes(launcher_ / "client.jar", "old client");

        // The answer's version comes from the server's latest entry and its file from the served
        // entry. The changelog comes out as null when the entry has none.
        auto expected = R"({"updateAvailable":)" + std::string(c.update_available ? "true" : "false") +
                        R"(,"version":")" + c.server_version + R"(","file":{"os":"standalone","version":")" +
                        c.server_version + R"(","size":3,"hash":")" + std::string(64, 'c') + R"(","changelog":null}})";
        EXPECT_EQ(describe(check_for_updates(launcher_.path(), site_->origin())), expected) << c.name;
        // read_bytes gives "<missing>" for an absent file, so a check that created client.jar
        // would fail here.
        EXPECT_EQ(testing::read_bytes(launcher_ / "client.jar"), c.client_present ? "old client" : "<missing>")
            << c.name << ": the check writes nothing";
    }
}

// The chosen file is the first entry whose kind is exactly "standalone", compared case by case.
// Other kinds before it are skipped. With no such entry the file is null, yet the update is still
// offered.
TEST_F(UpdateCheck, AnswersWithTheFirstStandaloneEntry) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string file;
    };
    const std::string second_standalone =
        R"({"os":"standalone","version":"second","size":3,"hash":")" + std::string(64, 'c') + R"(","changelog":null})";
    const Case cases[] = {
        {"behind another kind, before a second standalone",
         {entry_json("windows", "w"), entry_json("standalone", "first"), entry_json("standalone", "second")},
         R"({"os":"standalone","version":"first","size":3,"hash":")" + std::string(64, 'c') + R"(","changelog":null})"},
        {"kinds are matched case and all",
         {entry_json("Standalone", "x"), entry_json("standalone", "second")},
         second_standalone},
        {"no standalone entry", {entry_json("Standalone", "x"), entry_json("windows", "w")}, "null"},
        {"no entries at all", {}, "null"},
    };
    for (const auto& c : cases) {
        serve_manifest(manifest_json("2.3.0", c.entries));
        EXPECT_EQ(describe(check_for_updates(launcher_.path(), site_->origin())),
                  R"({"updateAvailable":true,"version":"2.3.0","file":)" + c.file + "}")
            << c.name;
    }
}

// Redirect chains of up to ten hops are followed, including http to http. A 500 status or a
// chunked body without a length still yields the manifest.
TEST_F(UpdateCheck, FollowsRedirectsAndIgnoresTheStatus) {
    serve_manifest(manifest_json("2.3.0", {}));
    const std::string answer = R"({"updateAvailable":true,"version":"2.3.0","file":null})";
    struct Case {
        const char* name;
        std::string site;
    };
    const Case cases[] = {
        {"https with the site's certificate trusted", site_->https_origin()},
        {"one redirect to another host's https address", site_->mode("redirect-chain/1")},
        {"ten redirects in a row", site_->mode("redirect-chain/10")},
        {"a redirect from http to http", site_->mode("to-http")},
        {"a manifest sent with status 500", site_->mode("status-500")},
        {"a manifest sent in chunks without a length", site_->mode("chunked")},
    };
    for (const auto& c : cases) {
        // Every case passes the site's trust; the plain-http cases are unaffected by it.
        EXPECT_EQ(describe(check_for_updates(launcher_.path(), c.site, site_->trust())), answer) << c.name;
    }
}

TEST_F(UpdateCheck, FailsWithThePrefixOfTheStageThatFailed) {
    serve_manifest(manifest_json("2.3.0", {entry_json("standalone", "2.3.0")}));
    const std::string closed = testing::closed_origin();
    // The port follows the last colon of the origin and appears in libcurl's connect message.
    const std::string closed_port = closed.substr(closed.rfind(':') + 1);
    struct Case {
        const char* name;
        std::string site;
        platform::http::Trust trust;
        std::string error;  // whole text, or its start when it ends with "..."
    };
    // Transport failures carry "Failed to fetch manifest:". Failures while reading or decoding the
    // body carry "Failed to parse manifest:", including a body that breaks off and one over
    // 4194304 bytes (4 MiB). Eleven redirects exceed the limit of ten, and an https-to-http
    // redirect is refused by name with the target address.
    const Case cases[] = {
        {"nothing listens",
         closed,
         {},
         "Failed to fetch manifest: Failed to connect to 127.0.0.1 port " + closed_port + " after ..."},
        {"the site's certificate is not trusted",
         site_->https_origin(),
         {},
         "Failed to fetch manifest: SSL certificate problem: self-signed certificate"},
        {"a scheme other than http and https", "file:///etc", site_->trust(),
         "Failed to fetch manifest: Protocol \"file\" not supported or disabled in libcurl"},
        {"a redirect loop",
         site_->mode("redirect-loop"),
         {},
         "Failed to fetch manifest: Maximum (10) redirects followed"},
        {"a redirect from https to plain http", site_->https_origin() + "/modes/to-http", site_->trust(),
         "Failed to fetch manifest: refused a redirect from https to plain http: " + site_->origin() +
             "/manifest.json"},
        {"eleven redirects in a row", site_->mode("redirect-chain/11"), site_->trust(),
         "Failed to fetch manifest: Maximum (10) redirects followed"},
        {"a 404 page in HTML",
         site_->mode("html-404"),
         {},
         "Failed to parse manifest: parse error at line 1, column 1: syntax error while parsing value - invalid "
         "literal; last read: '<'"},
        {"a body that breaks off", site_->mode("break-off"), {}, "Failed to parse manifest: transfer closed with ..."},
        {"a valid manifest padded past 4 MiB",
         site_->mode("oversized"),
         {},
         "Failed to parse manifest: response larger than 4194304 bytes"},
        {"a body without end",
         site_->mode("endless-body"),
         {},
         "Failed to parse manifest: response larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        auto answer = check_for_updates(launcher_.path(), c.site, c.trust);
        // ASSERT ends the whole test at the first case that unexpectedly succeeds, since error()
        // would be invalid then.
        ASSERT_FALSE(answer) << c.name;
        if (c.error.ends_with("...")) {
            // Dropping the three dots leaves the prefix to compare, because the rest of these
            // messages holds timings or byte counts.
            EXPECT_TRUE(answer.error().starts_with(c.error.substr(0, c.error.size() - 3)))
                << c.name << ": " << answer.error();
        } else {
            EXPECT_EQ(answer.error(), c.error) << c.name;
        }
    }
}

// Bytes after the manifest, even a single NUL, are refused. Sizes are accepted up to
// 9007199254740991 (2^53 − 1), the largest whole number a JavaScript number holds exactly, so the
// page can carry the size back unchanged.
TEST_F(UpdateCheck, RefusesBytesAfterTheManifestAndSizesThePageCannotCarryBack) {
    using namespace std::string_literals;
    auto with_size = [](std::string_view size) {
        return R"({"latest": {"standalone": "2.3.0"}, "files": [{"os": "standalone", "version": "2.3.0", "size": )" +
               std::string(size) + R"(, "hash": ")" + std::string(64, 'c') + R"("}]})";
    };
    const std::string manifest = with_size("3");
    // Columns count from 1 and the NUL follows the manifest's last character, so a manifest of N
    // bytes puts the NUL at column N + 1.
    const std::string nul_column = std::to_string(manifest.size() + 1);
    struct Case {
        const char* name;
        std::string body;
        // An empty error also matches the success branch at the comparison below.
        std::string error;  // empty: the check succeeds
    };
    const Case cases[] = {
        {"a NUL byte after the manifest", manifest + "\0"s,
         "Failed to parse manifest: unexpected NUL byte at line 1 column " + nul_column},
        {"a NUL byte and garbage after the manifest", manifest + "\0{\"latest\""s,
         "Failed to parse manifest: unexpected NUL byte at line 1 column " + nul_column},
        {"the largest size a JavaScript number holds exactly", with_size("9007199254740991"), ""},
        {"one byte more", with_size("9007199254740992"),
         "Failed to parse manifest: file size 9007199254740992 is larger than 9007199254740991 bytes"},
        {"the largest 64-bit size", with_size("18446744073709551615"),
         "Failed to parse manifest: file size 18446744073709551615 is larger than 9007199254740991 bytes"},
    };
    for (const auto& c : cases) {
        serve_manifest(c.body);
        auto answer = check_for_updates(launcher_.path(), site_->origin(), {});
        EXPECT_EQ(answer ? "" : answer.error(), c.error) << c.name;
    }
}

TEST_F(UpdateCheck, GivesUpOnASiteThatNeverAnswersAfterTenSeconds) {
    // The "stall" mode accepts the request but never answers.
    auto answer = check_for_updates(launcher_.path(), site_->mode("stall"));
    ASSERT_FALSE(answer);
    // libcurl names the time it waited; the limit is what shows there, not this test's own clock.
    const std::string prefix = "Failed to fetch manifest: Operation timed out after ";
    ASSERT_TRUE(answer.error().starts_with(prefix)) << answer.error();
    // std::stol stops at the first non-digit, so it reads only the number of milliseconds libcurl
    // reports.
    long waited_ms = std::stol(answer.error().substr(prefix.size()));
    EXPECT_GE(waited_ms, 10'000);
    // The upper bound catches a limit far above ten seconds while leaving room for a slow machine.
    EXPECT_LT(waited_ms, 20'000);
}

}  // namespace
}  // namespace velmor::update
