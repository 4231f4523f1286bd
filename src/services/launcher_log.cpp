#include "services/commands.hpp"

namespace velmor::services {

void register_launcher_log(bridge::CommandTable&) {}

}  // namespace velmor::services
