#pragma once

#include <expected>
#include <string>

namespace velmor::services {

// Opens an absolute http or https address in the default browser and returns
// without waiting for it. Any other address is refused before anything starts.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

}  // namespace velmor::services
