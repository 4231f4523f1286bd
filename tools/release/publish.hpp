#pragma once

#include <expected>
#include <string>

#include "options.hpp"

namespace velmor::release {

// Puts the client under the site's download address, then replaces the
// manifest and then its signature, each file whole. Gives a summary line.
[[nodiscard]] std::expected<std::string, std::string> publish(const PublishCommand& command);

}  // namespace velmor::release
