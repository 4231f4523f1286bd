#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::host {

// The launcher's twelve commands, each working in the context's folders.
[[nodiscard]] bridge::CommandTable launcher_commands(const LauncherContext& context);

}  // namespace velmor::host
