#pragma once

#include "foundation/bridge.hpp"

namespace velmor::store {

// Adds this subsystem's commands to the bridge's table.
void register_commands(bridge::CommandTable& table);

}  // namespace velmor::store
