#include "store/commands.hpp"

namespace velmor::store {

void register_commands(bridge::CommandTable&) {}

}  // namespace velmor::store
