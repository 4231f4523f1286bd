/*
 * Builds the launcher's command table by letting the store, update, launch and services subsystems
 * each register their commands against one shared context.
 */
#include "host/launcher_commands.hpp"

#include "launch/commands.hpp"
#include "services/commands.hpp"
#include "store/commands.hpp"
#include "update/commands.hpp"

namespace velmor::host {

bridge::CommandTable launcher_commands(const LauncherContext& context) {
    bridge::CommandTable table;
    store::register_commands(table, context);
    update::register_commands(table, context);
    launch::register_commands(table, context);
    services::register_commands(table, context);
    return table;
}

}  // namespace velmor::host
