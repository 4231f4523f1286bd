#include "host/launcher_commands.hpp"

#include "launch/commands.hpp"
#include "services/commands.hpp"
#include "store/commands.hpp"
#include "update/commands.hpp"

namespace velmor::host {

bridge::CommandTable launcher_commands() {
    bridge::CommandTable table;
    store::register_commands(table);
    update::register_commands(table);
    launch::register_commands(table);
    services::register_commands(table);
    return table;
}

}  // namespace velmor::host
