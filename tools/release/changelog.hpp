#pragma once

// The changelog of a release, given on the command line or in a file: it goes
// into the manifest, which is JSON and so holds UTF-8 text only.

#include <expected>
#include <optional>
#include <string>

#include "options.hpp"

namespace velmor::release {

// The changelog the command gives, if any; a file's final line breaks are
// dropped. Refuses text that is not UTF-8, saying where it stops being so.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_changelog(const PublishCommand& command);

}  // namespace velmor::release
