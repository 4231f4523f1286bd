#include "launch/commands.hpp"

namespace velmor::launch {

void register_commands(bridge::CommandTable&) {}

}  // namespace velmor::launch
