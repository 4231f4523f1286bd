#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::launch {

// Adds this subsystem's commands to the bridge's table; they start the client
// in the context's game folder with a Java runtime from its runtime folders.
void register_commands(bridge::CommandTable& table, const LauncherContext& context);

}  // namespace velmor::launch
