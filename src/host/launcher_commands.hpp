#pragma once

#include "foundation/bridge.hpp"

namespace velmor::host {

// The launcher's twelve commands.
[[nodiscard]] bridge::CommandTable launcher_commands();

}  // namespace velmor::host
