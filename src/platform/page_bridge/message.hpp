#pragma once

// The messages that the bridge script sends to the host, read without the
// window: {"key", "kind": "invoke", "command", "args": JSON text} for a call,
// {"key", "kind": "window", "operation", "x", "y"} for the page's own window.
// Where the channel carries no replies of its own, each message also has an
// "id" that its answer names.

#include <string>
#include <string_view>
#include <variant>

#include "foundation/bridge.hpp"
#include "foundation/record.hpp"

namespace velmor::platform::page_bridge {

struct BridgeCall {
    std::string command;
    // The argument object, or why it could not be read.
    record::ReadResult<Json> arguments;
    Json id = nullptr;
};

struct WindowOperation {
    std::string operation;  // "minimize", "close" or "drag"; anything else does nothing
    int x = 0;
    int y = 0;
    Json id = nullptr;
};

// A message left unanswered: without the bridge key, or no call at all.
struct DroppedMessage {
    std::string reason;
};

using BridgeMessage = std::variant<BridgeCall, WindowOperation, DroppedMessage>;

// Reads one message. Lone surrogates read as U+FFFD, as the page's own JSON
// reading would; a call whose arguments do not read is still a call.
[[nodiscard]] BridgeMessage read_bridge_message(std::string_view text, std::string_view bridge_key);

// The text of an answer as the script reads it: {"ok": result} or {"error": text}.
// Invalid UTF-8 in a result becomes U+FFFD rather than failing the answer.
[[nodiscard]] std::string answer_text(const bridge::Answer& answer);

}  // namespace velmor::platform::page_bridge
