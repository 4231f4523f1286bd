#pragma once

#include "foundation/bridge.hpp"

namespace velmor::host {

// The launcher's eleven commands.
[[nodiscard]] bridge::CommandTable launcher_commands();

}  // namespace velmor::host
