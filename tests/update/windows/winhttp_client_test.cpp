// The WinHTTP client against the local game site, run by the native build.
#include "platform/http_client.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "update/game_site.hpp"

namespace velmor::platform::http {
namespace {

using namespace std::chrono_literals;
using velmor::testing::GameSite;
using velmor::testing::TemporaryFolder;

// One site for the whole suite.
class WinHttpClientTest : public ::testing::Test {
protected:
    // The site serves a single manifest.json, and each test reaches it through the plain origin,
    // the https origin or a mode path.
    static void SetUpTestSuite() {
        content_ = new TemporaryFolder("http-content");
        velmor::testing::write_bytes(*content_ / "manifest.json", manifest);
        site_ = new GameSite(content_->path());
    }
    static void TearDownTestSuite() {
        // The site is deleted before the content folder it serves.
        delete site_;
        delete content_;
    }

    // Turns an answer into one comparable string: status and body on success, otherwise the failed
    // stage and its description. The stage indexes stages[], so FailedAt must keep the order
    // creating client, head, body.
    static std::string describe(const std::expected<Response, Error>& answer) {
        if (answer) return std::to_string(answer->status) + " " + answer->body;
        const char* stages[] = {"creating client", "head", "body"};
        return std::string("failed at ") + stages[static_cast<int>(answer.error().stage)] + ": " +
               answer.error().description;
    }

    // 48 bytes long, which the cut-after/10 test relies on when it expects 38 bytes remaining.
    static constexpr std::string_view manifest = R"({"latest": {"standalone": "2.3.0"}, "files": []})";
    static inline TemporaryFolder* content_ = nullptr;
    static inline GameSite* site_ = nullptr;
};

// Trust taken from the site's own certificate, given to the cases that reach its https origin.
ClientOptions trusting(const GameSite& site) {
    ClientOptions options;
    options.trust = site.trust();
    return options;
}

// Refuses bodies over the given byte count, and the tests expect that refusal at the body stage.
ClientOptions capped_at(std::uint64_t bytes) {
    ClientOptions options;
    options.max_body_bytes = bytes;
    return options;
}

// The tests expect a request to fail once no data has arrived for this long.
ClientOptions idle_limit(std::chrono::milliseconds limit) {
    ClientOptions options;
    options.idle_time_limit = limit;
    return options;
}

// outcome is the string describe() must return for the case.
struct FetchCase {
    std::string name;
    std::string url;
    ClientOptions options;
    std::string outcome;
};

// Ten redirects still succeed, and a status 500 comes back as a response with its body rather than
// as an error.
TEST_F(WinHttpClientTest, FetchesOverHttpAndHttpsFollowingRedirects) {
    const FetchCase cases[] = {
        {"plain http", site_->origin() + "/manifest.json", {}, "200 " + std::string(manifest)},
        {"https trusted through the site's own certificate", site_->https_origin() + "/manifest.json", trusting(*site_),
         "200 " + std::string(manifest)},
        {"chunked without a length", site_->mode("chunked") + "/manifest.json", {}, "200 " + std::string(manifest)},
        {"ten redirects in a row", site_->mode("redirect-chain/10") + "/manifest.json", trusting(*site_),
         "200 " + std::string(manifest)},
        {"status 500 with its body", site_->mode("status-500") + "/manifest.json", {}, "500 " + std::string(manifest)},
    };
    // EXPECT_EQ rather than an assertion, tagged with the case name, so one failing case does not
    // hide the rest.
    for (const auto& c : cases) EXPECT_EQ(describe(get(c.url, c.options)), c.outcome) << c.name;
}

// Eleven redirects, or a loop, go past the limit of ten. A downgrade from https to http, an
// untrusted certificate and a non-http scheme all fail at the head stage. Both cap cases fail at
// the body stage, whether the length was declared or the body never ends.
TEST_F(WinHttpClientTest, RefusesWhatTheClientPromisesToRefuse) {
    const FetchCase cases[] = {
        {"eleven redirects in a row", site_->mode("redirect-chain/11") + "/manifest.json", trusting(*site_),
         "failed at head: more than 10 redirects in a row"},
        {"a redirect from https to plain http", site_->https_origin() + "/modes/to-http/manifest.json",
         trusting(*site_),
         "failed at head: refused a redirect from https to plain http: " + site_->origin() + "/manifest.json"},
        {"a redirect loop",
         site_->mode("redirect-loop") + "/manifest.json",
         {},
         "failed at head: more than 10 redirects in a row"},
        {"https without trusting the site",
         site_->https_origin() + "/manifest.json",
         {},
         "failed at head: the secure connection failed: the server's certificate is not trusted"},
        {"an ftp address",
         "ftp://localhost/manifest.json",
         {},
         "failed at head: unsupported address \"ftp://localhost/manifest.json\": only http and https are spoken"},
        {"a declared length over the cap", site_->origin() + "/manifest.json", capped_at(10),
         "failed at body: response larger than 10 bytes"},
        {"a body without end", site_->mode("endless-body") + "/manifest.json", capped_at(1 << 20),
         "failed at body: response larger than 1048576 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(get(c.url, c.options)), c.outcome) << c.name;
}

TEST_F(WinHttpClientTest, GivesUpAfterTheIdleLimit) {
    // Each message keeps the unit of its limit: 1500ms prints as 1500 ms and 1s as 1 s. A stalled
    // body fails at body, and a site that never answers fails at head.
    const FetchCase cases[] = {
        {"a body that stalls", site_->mode("stalled-body") + "/manifest.json", idle_limit(1500ms),
         "failed at body: no data for 1500 ms"},
        {"a site that never answers", site_->mode("stall") + "/manifest.json", idle_limit(1s),
         "failed at head: no data for 1 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(get(c.url, c.options)), c.outcome) << c.name;
}

TEST_F(WinHttpClientTest, ReportsABodyCutShortAsWorthRetrying) {
    // The site stops after 10 of the 48 manifest bytes, so 38 remain, and the failure is classed
    // Transient.
    auto answer = get(site_->mode("cut-after/10") + "/manifest.json", {});
    EXPECT_EQ(describe(answer), "failed at body: transfer closed with " + std::to_string(manifest.size() - 10) +
                                    " bytes remaining to read");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, FailureKind::Transient);
}

TEST_F(WinHttpClientTest, HandsEachPieceOverAsItArrives) {
    // Two bytes every tenth of a second: a read that waited to fill its buffer
    // would hand the whole body over at its end, and the caller could not judge its pace.
    std::vector<std::string> pieces;
    // The head callback does nothing. Each piece is copied into a string so the pieces can be
    // joined and counted after the call.
    auto head = get_in_pieces(
        site_->mode("trickle/20") + "/manifest.json", {}, [](const ResponseHead&) {},
        [&](std::string_view piece) -> std::expected<void, std::string> {
            pieces.emplace_back(piece);
            return {};
        });
    ASSERT_TRUE(head) << head.error().description;
    std::string body;
    for (const auto& piece : pieces) body += piece;
    EXPECT_EQ(body, manifest);
    // More than one piece shows that the body was handed over while it still trickled in.
    EXPECT_GT(pieces.size(), 1u) << "the first piece waited for the whole body";
}

// A stop from another thread, or the total time limit, ends a request while
// it waits for the network, before the idle limit would have ended it. The
// stop in the body comes once the head is there; the time limit in the body
// leaves the head, on loopback, ample time.
TEST_F(WinHttpClientTest, StopOrTimeLimitEndsAWaitingRequest) {
    // A 30 s idle limit is long enough that any earlier end must come from the stop or the time
    // limit, as the final check asserts.
    constexpr auto idle = 30s;
    enum class Stop { None, Soon, OnceTheHeadArrives };
    struct StopCase {
        std::string name;
        std::string mode;
        Stop stop;
        std::optional<std::chrono::milliseconds> total_time_limit;
        std::string outcome;
    };
    const StopCase cases[] = {
        {"stop while waiting for the head", "stall", Stop::Soon, {}, "failed at head: cancelled"},
        {"stop while waiting for the body", "stalled-body", Stop::OnceTheHeadArrives, {}, "failed at body: cancelled"},
        {"time limit while waiting for the head", "stall", Stop::None, 300ms,
         "failed at head: total time limit reached"},
        {"time limit while waiting for the body", "stalled-body", Stop::None, 3s,
         "failed at body: total time limit reached"},
    };
    for (const auto& c : cases) {
        std::stop_source stop;
        // stopper is declared after stop, so at the end of each case it is destroyed, and its
        // thread joined, before the stop_source it refers to goes away.
        std::jthread stopper;
        auto stop_from_another_thread = [&] {
            // The thread waits 300 ms and then requests the stop while the request is still
            // blocked on the network.
            stopper = std::jthread([&] {
                std::this_thread::sleep_for(300ms);
                stop.request_stop();
            });
        };
        // Soon arms the stop before the request starts. OnceTheHeadArrives arms it from the head
        // callback instead, so the body wait is what it cuts.
        if (c.stop == Stop::Soon) stop_from_another_thread();
        ClientOptions options = idle_limit(idle);
        options.stop = stop.get_token();
        options.total_time_limit = c.total_time_limit;
        auto started = std::chrono::steady_clock::now();
        auto head = get_in_pieces(
            site_->mode(c.mode) + "/manifest.json", options,
            [&](const ResponseHead&) {
                if (c.stop == Stop::OnceTheHeadArrives) stop_from_another_thread();
            },
            [](std::string_view) -> std::expected<void, std::string> { return {}; });
        ASSERT_FALSE(head) << c.name;
        EXPECT_EQ(describe(std::unexpected(head.error())), c.outcome) << c.name;
        // Taking as long as the idle limit would mean the stop or time limit had no effect.
        EXPECT_LT(std::chrono::steady_clock::now() - started, idle) << c.name << ": the idle limit ended it";
    }
}

// A piece handler's error text becomes the failure description, reported at the body stage.
TEST_F(WinHttpClientTest, PieceHandlerErrorEndsTheTransferWithItsText) {
    auto head = get_in_pieces(
        site_->origin() + "/manifest.json", {}, [](const ResponseHead&) {},
        [](std::string_view) -> std::expected<void, std::string> { return std::unexpected("disk full"); });
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().stage, FailedAt::Body);
    EXPECT_EQ(head.error().description, "disk full");
}

// All three cases fail with the same description. Only refusal tells the client's own cap
// (BodyTooLarge) apart from a handler that used the same words (None).
TEST_F(WinHttpClientTest, MarksOnlyItsOwnBodyLimitAsTheBodyTooLarge) {
    const PieceHandler taking = [](std::string_view) -> std::expected<void, std::string> { return {}; };
    const PieceHandler refusing = [](std::string_view) -> std::expected<void, std::string> {
        // Gives the same text the client's own cap produces for 10 bytes, as the shared
        // description check below shows.
        return std::unexpected(body_too_large_description(10));
    };
    struct Case {
        const char* name;
        std::string url;
        ClientOptions options;
        // A reference to taking or refusing, both declared before cases and alive for the whole
        // test.
        const PieceHandler& on_piece;
        Refusal refusal;
    };
    const Case cases[] = {
        {"a declared length over the cap", site_->origin() + "/manifest.json", capped_at(10), taking,
         Refusal::BodyTooLarge},
        {"a body without end", site_->mode("endless-body") + "/manifest.json", capped_at(10), taking,
         Refusal::BodyTooLarge},
        {"a handler's refusal in the same words", site_->origin() + "/manifest.json", {}, refusing, Refusal::None},
    };
    for (const auto& c : cases) {
        auto head = get_in_pieces(
            c.url, c.options, [](const ResponseHead&) {}, c.on_piece);
        ASSERT_FALSE(head) << c.name;
        EXPECT_EQ(head.error().description, "response larger than 10 bytes") << c.name;
        EXPECT_EQ(head.error().refusal, c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace velmor::platform::http
