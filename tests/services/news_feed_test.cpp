/*
 * Runs fetch_news against a local test game site that serves news.json from a temporary folder,
 * with modes that make it answer with error statuses, redirects, broken, oversized or endless
 * bodies, or not at all. The folder and the site are created once for the whole suite, and each
 * case rewrites news.json before it fetches, so a case depends on the file left by the ones before
 * it only through that rewrite. describe turns a success into its JSON text and a failure into
 * "error: " plus the message, so one comparison covers both outcomes.
 */
#include "services/news_feed.hpp"

#include <gtest/gtest.h>

#include "update/game_site.hpp"

namespace velmor::services {
namespace {

using testing::GameSite;
using testing::TemporaryFolder;

// The body mixes escaped quotes, non-ASCII text, a nested extra member and keys out of
// alphabetical order, so any reordering or dropping during the pass-through would show.
const std::string posts = R"({
  "success": true,
  "updates": [
    {"id": 12, "title": "Winter patch \"Frost\" – ünïcode", "slug": "winter-patch", "date": "2025-01-05T10:00:00+01:00",
     "extra": {"z": 1, "a": [true, null, 1.5]}},
    {"id": 11, "title": "Second", "slug": "second", "date": "2024-12-24T08:30:00Z"}
  ]
})";

class NewsFeed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("news-content");
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        // The site is deleted before the folder it serves from.
        delete site_;
        delete content_;
    }

    static std::string describe(const std::expected<Json, std::string>& answer) {
        return answer ? answer->dump() : "error: " + answer.error();
    }

    // Static inline members are shared by every test in the suite.
    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
};

TEST_F(NewsFeed, PassesTheBodyOnAsItCameWhateverItsStatus) {
    struct Case {
        const char* name;
        std::string body;
        std::string site;
    };
    const Case cases[] = {
        {"the expected object, member order kept", posts, site_->origin()},
        {"a JSON array", R"([1, "two", {"three": 3}])", site_->origin()},
        {"a bare number", "42", site_->origin()},
        {"status 500 with a JSON body", R"({"success": false, "error": "maintenance"})", site_->mode("status-500")},
        {"redirected to the site's https address", posts, site_->mode("redirect-chain/1")},
    };
    for (const auto& c : cases) {
        testing::write_bytes(*content_ / "news.json", c.body);
        // The expected text is the dump of the same body parsed directly, so the answer must match
        // it exactly; a status 500 body is passed on like any other.
        EXPECT_EQ(describe(fetch_news(c.site, site_->trust())), Json::parse(c.body).dump()) << c.name;
    }
}

TEST_F(NewsFeed, FailsWithThePrefixOfTheStageThatFailed) {
    testing::write_bytes(*content_ / "news.json", posts);
    const std::string closed = testing::closed_origin();
    struct Case {
        const char* name;
        std::string body;
        std::string site;
        std::string error;  // whole text, or its start when it ends with "..."
    };
    const Case cases[] = {
        {"an HTML 404 page", posts, site_->mode("html-404"),
         "error: Failed to parse response: parse error at line 1, column 1: syntax error while parsing value - "
         "invalid literal; last read: '<'"},
        {"an empty body", "", site_->origin(),
         "error: Failed to parse response: parse error at line 1, column 1: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"a body that breaks off", posts, site_->mode("break-off"),
         "error: Failed to parse response: transfer closed with ..."},
        {"nothing listens", posts, closed, "error: Failed to fetch updates: Failed to connect to 127.0.0.1 port ..."},
        {"a redirect loop", posts, site_->mode("redirect-loop"),
         "error: Failed to fetch updates: Maximum (10) redirects followed"},
        {"a redirect from https to plain http", posts, site_->https_origin() + "/modes/to-http",
         "error: Failed to fetch updates: refused a redirect from https to plain http: " + site_->origin() +
             "/api/updates/latest"},
        {"valid news padded past 4 MiB", posts, site_->mode("oversized"),
         "error: Failed to parse response: response larger than 4194304 bytes"},
        {"a body without end", posts, site_->mode("endless-body"),
         "error: Failed to parse response: response larger than 4194304 bytes"},
    };
    for (const auto& c : cases) {
        testing::write_bytes(*content_ / "news.json", c.body);
        auto answer = describe(fetch_news(c.site, site_->trust()));
        // Cases ending in "..." are matched by their start, since the rest varies from run to run,
        // such as the port that refused the connection.
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(answer.starts_with(c.error.substr(0, c.error.size() - 3))) << c.name << ": " << answer;
        } else {
            EXPECT_EQ(answer, c.error) << c.name;
        }
    }
}

TEST_F(NewsFeed, GivesUpOnASiteThatNeverAnswersAfterTenSeconds) {
    auto answer = fetch_news(site_->mode("stall"));
    ASSERT_FALSE(answer);
    // libcurl names the time it waited; the limit is what shows there, not this test's own clock.
    const std::string prefix = "Failed to fetch updates: Operation timed out after ";
    ASSERT_TRUE(answer.error().starts_with(prefix)) << answer.error();
    // stol reads the leading digits of the remaining text, so "10003 milliseconds ..." gives
    // 10003; the bounds accept 10 to 20 seconds.
    long waited_ms = std::stol(answer.error().substr(prefix.size()));
    EXPECT_GE(waited_ms, 10'000);
    EXPECT_LT(waited_ms, 20'000);
}

}  // namespace
}  // namespace velmor::services
