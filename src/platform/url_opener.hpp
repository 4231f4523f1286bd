#pragma once

#include <expected>
#include <string>

namespace velmor::platform {

// Hands `url` unchanged, as one argument, to the desktop's default handler for
// its scheme and returns once the handler has been started; no shell is
// involved. The error is the system's description of why nothing started.
[[nodiscard]] std::expected<void, std::string> open_with_default_handler(const std::string& url);

}  // namespace velmor::platform
