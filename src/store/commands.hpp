#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::store {

// Adds this subsystem's commands to the bridge's table; they keep their files
// in the context's data folder.
void register_commands(bridge::CommandTable& table, const LauncherContext& context);

}  // namespace velmor::store
