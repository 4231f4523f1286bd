// The host's reading of the bridge script's messages, without a window.

#include "platform/page_bridge/message.hpp"
#include "platform/page_bridge/script.hpp"

#include <gtest/gtest.h>

namespace velmor::platform::page_bridge {
namespace {

// The key passed to read_bridge_message; messages with a different key, or none, are dropped.
constexpr std::string_view key = "0123456789abcdef";

// One line per outcome, so that a table compares them whole.
std::string describe(const BridgeMessage& message) {
    if (auto* dropped = std::get_if<DroppedMessage>(&message)) return "dropped: " + dropped->reason;
    // The table expects x and y without decimals, so 12.7 comes out as 12.
    if (auto* window = std::get_if<WindowOperation>(&message)) {
        return "window " + window->operation + " " + std::to_string(window->x) + " " + std::to_string(window->y);
    }
    const auto& call = std::get<BridgeCall>(message);
    // A call with no id prints no number; id 7 prints " #7".
    std::string numbered = call.id.is_null() ? "" : " #" + call.id.dump();
    return "call " + call.command + numbered + " " +
           (call.arguments ? call.arguments->dump() : "unreadable: " + call.arguments.error());
}

std::string call_with_arguments(std::string_view arguments_text) {
    // "args" carries the arguments as a JSON string, not an object. It is parsed separately, so
    // bad arguments still give a call, only with unreadable arguments.
    return Json{{"key", key}, {"kind", "invoke"}, {"command", "write_log"}, {"args", arguments_text}}.dump();
}

TEST(BridgeMessage, AnswersEveryCallWithTheKeyAndDropsEverythingElse) {
    // 500,000 brackets, far past the 512-level limit named in the expected outcomes.
    const std::string deep(500'000, '[');
    struct Case {
        std::string name;
        std::string text;
        std::string outcome;
    };
    // A lone surrogate becomes U+FFFD (bytes EF BF BD), in the arguments and in the command alike.
    // A missing "args" gives {}. Depth inside the arguments makes only the arguments unreadable,
    // but the same depth in the outer message drops the whole message.
    const Case cases[] = {
        {"a call", call_with_arguments(R"({"message":"hello"})"), R"(call write_log {"message":"hello"})"},
        {"a log line cut inside an emoji", call_with_arguments(R"({"message":"x \ud83d"})"),
         "call write_log {\"message\":\"x \xEF\xBF\xBD\"}"},
        {"a lone surrogate in the message itself",
         R"({"key":"0123456789abcdef","kind":"invoke","command":"write_log\udc00"})", "call write_log\xEF\xBF\xBD {}"},
        {"arguments nested too deep", call_with_arguments(deep),
         "call write_log unreadable: nested deeper than 512 levels"},
        {"arguments that are no JSON", call_with_arguments("{\"message\":"),
         "call write_log unreadable: parse error at line 1, column 12: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
        {"a call without arguments", R"({"key":"0123456789abcdef","kind":"invoke","command":"get_config"})",
         "call get_config {}"},
        {"a numbered call", R"({"key":"0123456789abcdef","id":7,"kind":"invoke","command":"get_config"})",
         "call get_config #7 {}"},
        {"a window operation", R"({"key":"0123456789abcdef","kind":"window","operation":"drag","x":12.7,"y":-3})",
         "window drag 12 -3"},
        {"another key", R"({"key":"00","kind":"invoke","command":"get_config"})",
         "dropped: a call without the bridge key"},
        {"no key", R"({"kind":"invoke","command":"get_config"})", "dropped: a call without the bridge key"},
        {"no call", R"({"key":"0123456789abcdef","kind":5,"command":["x"]})", "dropped: a malformed call"},
        {"no JSON", "{\"key\":", "dropped: a message that is not a JSON object"},
        {"a message nested too deep", R"({"key":"0123456789abcdef","args":)" + deep,
         "dropped: a message that is not a JSON object"},
    };
    // describe turns each outcome into one line, so a mismatch shows the whole outcome.
    for (const auto& c : cases) EXPECT_EQ(describe(read_bridge_message(c.text, key)), c.outcome) << c.name;
}

TEST(BridgeMessage, WebMessagesToThePageCarryTheAnswerOrEventAsText) {
    // A result with invalid UTF-8 still gets its answer.
    EXPECT_EQ(answer_message(7, Json::array({1, "\xC3"})), R"({"kind":"answer","id":7,"text":"{\"ok\":[1,\")"
                                                           "\xEF\xBF\xBD"
                                                           R"(\"]}"})");
    EXPECT_EQ(answer_message(8, std::unexpected(std::string("Client JAR not found"))),
              R"({"kind":"answer","id":8,"text":"{\"error\":\"Client JAR not found\"}"})");
    // The payload is passed as text and embedded as a string, not parsed.
    EXPECT_EQ(event_message("download-progress", R"({"percent":5})"),
              R"({"kind":"event","event":"download-progress","payload":"{\"percent\":5}"})");
}

}  // namespace
}  // namespace velmor::platform::page_bridge
