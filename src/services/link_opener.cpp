#include "services/commands.hpp"

namespace velmor::services {

void register_link_opener(bridge::CommandTable&) {}

}  // namespace velmor::services
