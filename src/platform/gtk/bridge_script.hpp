#pragma once

#include <string>
#include <string_view>

namespace velmor::platform::gtk {

inline constexpr std::string_view message_handler_name = "velmorBridge";

// The script placed into the top frame before the page's own scripts run.
[[nodiscard]] std::string bridge_script(std::string_view bridge_key, std::string_view drag_region_selector);

// A script that hands one event to the page's listeners.
[[nodiscard]] std::string event_script(std::string_view bridge_key, std::string_view event,
                                       std::string_view payload_json);

}  // namespace velmor::platform::gtk
