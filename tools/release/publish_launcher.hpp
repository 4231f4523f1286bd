#pragma once

#include <expected>
#include <string>

#include "options.hpp"

namespace velmor::release {

// Puts the launcher's installer at the site's "download/launcher/" + version,
// then replaces the launcher manifest, `launcher.json`, and then its
// signature, `launcher.json.sig`, under the site's lock and recorded so that
// a publish cut short is completed or undone by the next. The launcher
// manifest has a release serial of its own, one above its last; the client's
// manifest is left as it is. Gives a summary line.
[[nodiscard]] std::expected<std::string, std::string> publish_launcher(const PublishLauncherCommand& command);

}  // namespace velmor::release
