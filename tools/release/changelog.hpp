#pragma once

// The changelog of a release, given on the command line or in a file, and a
// launcher release's notes: they go into a signed record, which is JSON and so
// holds UTF-8 text only.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "options.hpp"

namespace velmor::release {

// Refuses text that is not UTF-8, saying where in `origin` it stops being so.
[[nodiscard]] std::expected<void, std::string> check_utf8_text(std::string_view text, std::string_view origin);

// The changelog the command gives, if any; a file's final line breaks are
// dropped. Refuses text that is not UTF-8, saying where it stops being so.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_changelog(const PublishCommand& command);

}  // namespace velmor::release
