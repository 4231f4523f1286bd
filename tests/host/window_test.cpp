// The bridge in a real WebKit window: needs a display (the test command runs it under Xvfb).

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "host/application.hpp"
#include "host/task_runner.hpp"
#include "foundation/test_records.hpp"
#include "platform/window_shell.hpp"

namespace velmor {
namespace {

using bridge::RunsOn;

// A file that cannot be opened yields an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The members are out of alphabetical order, so the page can see whether a record keeps its schema
// order when it is serialized.
struct Ordered {
    std::string zeta;
    bool alpha = false;
    std::uint64_t mid = 0;
};

}  // namespace
}  // namespace velmor

template <>
struct velmor::record::Schema<velmor::Ordered> {
    static constexpr std::string_view name = "Ordered";
    // The page expects "zeta", "alpha", "mid" in exactly this order.
    static constexpr auto fields = std::tuple{
        field("zeta", &Ordered::zeta),
        field("alpha", &Ordered::alpha),
        field("mid", &Ordered::mid),
    };
};

namespace velmor {
namespace {

class BridgeWindowTest : public ::testing::Test {
protected:
    // Without DISPLAY the set-up fails, and gtest then skips the test body. The three page files
    // are read from the build's page folder and served at the paths below.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_FAIL() << "this test needs a display; run it under Xvfb";
        page_html = read_file(VELMOR_BRIDGE_PAGE_DIR "/index.html");
        page_script = read_file(VELMOR_BRIDGE_PAGE_DIR "/bridge-check.js");
        early_script = read_file(VELMOR_BRIDGE_PAGE_DIR "/before-page-script.js");
        files[0] = {"/index.html", "text/html", page_html};
        files[1] = {"/assets/bridge-check.js", "text/javascript", page_script};
        files[2] = {"/assets/before-page-script.js", "text/javascript", early_script};
    }

    // Each command exercises one path through the bridge: a record result, a string argument, a
    // failure, a slow background call, events sent before the answer, and the final report.
    bridge::CommandTable test_commands(platform::WindowShell& shell) {
        bridge::CommandTable table;
        table.add(bridge::command("echo_record", RunsOn::Foreground, bridge::no_arguments(),
                                  []() -> std::expected<Ordered, std::string> {
                                      return Ordered{"z", true, 7};
                                  }));
        table.add(bridge::command("echo_text", RunsOn::Foreground, bridge::arguments<std::string>("text"),
                                  [](std::string text) -> std::expected<Json, std::string> { return text; }));
        table.add(bridge::command("fail", RunsOn::Foreground, bridge::no_arguments(),
                                  []() -> std::expected<void, std::string> { return std::unexpected("it failed"); }));
        table.add(bridge::command("slow_background", RunsOn::Background, bridge::no_arguments(),
                                  []() -> std::expected<Json, std::string> {
                                      // The delay lets a call made later settle first, which the
                                      // page records as settleOrder ["fast", "slow"].
                                      std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                      return "slow";
                                  }));
        table.add(
            bridge::command("emit_ticks", RunsOn::Background, bridge::arguments<std::uint64_t>("count"),
                            [](bridge::EventSink& events, std::uint64_t count) -> std::expected<void, std::string> {
                                // The page expects ticks 0 to count-1, all arriving before the
                                // answer.
                                for (std::uint64_t i = 0; i < count; ++i) events.emit("tick", Json(i));
                                return {};
                            }));
        table.add(bridge::command("report", RunsOn::Foreground, bridge::arguments<Json>("results"),
                                  [this, &shell](Json reported) -> std::expected<void, std::string> {
                                      results = std::move(reported);
                                      shell.close();
                                      return {};
                                  }));
        return table;
    }

    std::string page_html;
    std::string page_script;
    std::string early_script;
    platform::PageFile files[3];
    Json results;
};

TEST_F(BridgeWindowTest, PageReachesTheHostThroughTheBridge) {
    // Only the origins of these URLs reach connect-src: the site URL's path is dropped and the
    // data host keeps its port, as the policy checked below shows.
    const auto policy = host::content_security_policy("https://site.example/base", "https://data.example:8443");
    auto shell = platform::WindowShell::create({
        .application_id = "com.velmor.launcher.test",
        .title = "Bridge check",
        .width = 640,
        .height = 360,
        .icon_png = {},
        .page_files = files,
        .entry_path = "/index.html",
        .content_security_policy = policy,
        .drag_region_selector = ".navbar",
        .bridge_key = "0123456789abcdef0123456789abcdef",
    });
    ASSERT_TRUE(shell) << shell.error();
    auto table = test_commands(**shell);
    host::WorkerThreads workers;
    // Foreground commands run on the shell's main thread and background ones on the workers.
    // Events go out through the shell.
    bridge::Dispatcher dispatcher(table, (*shell)->events(), (*shell)->main_thread(), workers);
    (*shell)->set_call_handler([&](std::string_view command, record::ReadResult<Json> arguments, bridge::Reply reply) {
        dispatcher.dispatch(command, std::move(arguments), std::move(reply));
    });
    // A page that never reports must not hang the test run.
    g_timeout_add_seconds(
        60,
        [](gpointer shell) -> gboolean {
            static_cast<platform::WindowShell*>(shell)->close();
            // Returning G_SOURCE_REMOVE makes the timeout fire once only.
            return G_SOURCE_REMOVE;
        },
        shell->get());
    (*shell)->run();

    ASSERT_FALSE(results.is_null()) << "the page did not report";
    EXPECT_EQ(results["presentBeforePageScript"], "object");
    EXPECT_EQ(results["recordKeys"], Json::parse(R"(["zeta","alpha","mid"])"));
    EXPECT_EQ(results["record"].dump(), R"({"zeta":"z","alpha":true,"mid":7})");
    // An unknown command is rejected with a string reason.
    EXPECT_EQ(results["unknown"].dump(), R"({"rejected":"command nope not found","type":"string"})");
    EXPECT_EQ(results["missingKey"]["rejected"],
              "invalid args `text` for command `echo_text`: command echo_text missing required key text");
    EXPECT_EQ(results["wrongType"]["rejected"],
              "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(results["failure"].dump(), R"({"rejected":"it failed","type":"string"})");
    EXPECT_EQ(results["settleOrder"], Json::parse(R"(["fast","slow"])"));

    Json expected_ticks = Json::array();
    // The expected ticks are 0 to 199, followed by the command's answer.
    for (int i = 0; i < 200; ++i) expected_ticks.push_back(i);
    expected_ticks.push_back("answer");
    EXPECT_EQ(results["ticks"], expected_ticks);

    EXPECT_EQ(results["forgedKey"], "unsettled");
    EXPECT_EQ(results["missingBridgeKey"], "unsettled");
    EXPECT_EQ(results["malformed"], "unsettled");
    EXPECT_EQ(results["loneSurrogate"].dump(), "{\"resolved\":\"cut \xEF\xBF\xBD\"}");
    EXPECT_EQ(results["deepArguments"].dump(),
              R"({"error":"invalid args `text` for command `echo_text`: nested deeper than 512 levels"})");
    EXPECT_EQ(results["deepMessage"], "unsettled");
    EXPECT_EQ(results["inlineScript"], "undefined") << "the policy lets no inline script run";
    EXPECT_EQ(results["servedStatus"], 200);
    EXPECT_EQ(results["policy"],
              "default-src 'self'; connect-src 'self' https://site.example https://data.example:8443; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'");
    EXPECT_EQ(results["missingStatus"], 404);
    // The page's attempt to open a new window is refused.
    EXPECT_EQ(results["newWindow"], "refused");
}

}  // namespace
}  // namespace velmor
