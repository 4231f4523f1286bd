#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::update {

// Adds this subsystem's commands to the bridge's table; they ask the context's
// site and keep the client in its game folder.
void register_commands(bridge::CommandTable& table, const LauncherContext& context);

}  // namespace velmor::update
