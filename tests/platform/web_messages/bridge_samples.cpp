// The WebView2 shell's side of the page bridge, for the browser test beside it:
//   bridge_samples           prints the bridge script and messages the shell sends, as JSON
//   bridge_samples read      reads messages the script sent, one per line, and
//                            prints how the shell takes each, one per line

#include <iostream>
#include <string>
#include <variant>

#include "platform/page_bridge/message.hpp"
#include "platform/page_bridge/script.hpp"

using namespace velmor;
using namespace velmor::platform::page_bridge;

namespace {

constexpr std::string_view key = "5a1e7c0ffee";

std::string describe(const BridgeMessage& message) {
    if (auto* dropped = std::get_if<DroppedMessage>(&message)) return "dropped: " + dropped->reason;
    if (auto* window = std::get_if<WindowOperation>(&message)) {
        return "window " + window->operation + " #" + window->id.dump();
    }
    const auto& call = std::get<BridgeCall>(message);
    return "call " + call.command + " #" + call.id.dump() + " " +
           (call.arguments ? call.arguments->dump() : "unreadable: " + call.arguments.error());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "read") {
        for (std::string line; std::getline(std::cin, line);)
            std::cout << describe(read_bridge_message(line, key)) << "\n";
        return 0;
    }
    Json samples = {
        {"key", key},
        {"script", bridge_script(Channel::WebMessages, key, ".navbar")},
        {"answerOk", answer_message(1, Json{{"closeOnLaunch", false}, {"closeDelay", 5}})},
        {"answerError", answer_message(2, std::unexpected(std::string("Client JAR not found")))},
        {"answerNull", answer_message(3, Json(nullptr))},
        {"event", event_message("download-progress", R"({"percent":42})")},
    };
    std::cout << samples.dump() << "\n";
    return 0;
}
