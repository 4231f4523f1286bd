#pragma once

#include <string>
#include <string_view>

#include "foundation/bridge.hpp"
#include "foundation/record.hpp"

namespace velmor::platform::page_bridge {

// How the script reaches the host.
enum class Channel {
    // WebKit's script message handler, whose postMessage resolves with the
    // host's reply; events arrive as scripts (event_script).
    WebKitMessageHandler,
    // WebView2's web messages, one way each: the host answers a call with an
    // answer_message naming its id and sends events as event_message.
    WebMessages,
};

inline constexpr std::string_view message_handler_name = "velmorBridge";

// The script placed into the top frame before the page's own scripts run.
[[nodiscard]] std::string bridge_script(Channel channel, std::string_view bridge_key,
                                        std::string_view drag_region_selector);

// A script that hands one event to the page's listeners.
[[nodiscard]] std::string event_script(std::string_view bridge_key, std::string_view event,
                                       std::string_view payload_json);

// Web messages to the page: the answer to the call numbered `id`, and one event.
[[nodiscard]] std::string answer_message(const Json& id, const bridge::Answer& answer);
[[nodiscard]] std::string event_message(std::string_view event, std::string_view payload_json);

}  // namespace velmor::platform::page_bridge
