#pragma once

#include <string_view>

namespace velmor::platform {

// Tells why the launcher cannot start: "what: description" on standard error,
// and where a player would never see that stream (a program without a
// console) also in a message box titled `title` that waits to be dismissed.
void report_startup_failure(std::string_view title, std::string_view what, std::string_view description);

}  // namespace velmor::platform
