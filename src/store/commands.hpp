#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::store {

// Adds this subsystem's commands to the bridge's table; they keep their files
// in the context's data folder, and the key of stored passwords in the keyring.
void register_commands(bridge::CommandTable& table, const LauncherContext& context);

}  // namespace velmor::store
