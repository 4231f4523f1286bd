#include "update/commands.hpp"

namespace velmor::update {

void register_commands(bridge::CommandTable&) {}

}  // namespace velmor::update
