#pragma once

// The messages that the bridge script sends to the host, read without the
// window: {"key", "kind": "invoke", "command", "args": JSON text} for a call,
// {"key", "kind": "window", "operation", "x", "y"} for the page's own window.

#include <string>
#include <string_view>
#include <variant>

#include "foundation/record.hpp"

namespace velmor::platform::gtk {

struct BridgeCall {
    std::string command;
    // The argument object, or why it could not be read.
    record::ReadResult<Json> arguments;
};

struct WindowOperation {
    std::string operation;  // "minimize", "close" or "drag"; anything else does nothing
    int x = 0;
    int y = 0;
};

// A message left unanswered: without the bridge key, or no call at all.
struct DroppedMessage {
    std::string reason;
};

using BridgeMessage = std::variant<BridgeCall, WindowOperation, DroppedMessage>;

// Reads one message. Lone surrogates read as U+FFFD, as the page's own JSON
// reading would; a call whose arguments do not read is still a call.
[[nodiscard]] BridgeMessage read_bridge_message(std::string_view text, std::string_view bridge_key);

}  // namespace velmor::platform::gtk
