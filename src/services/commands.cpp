/*
 * Fills one command table from three registrations; only the link opener is registered without the
 * launcher context.
 */
#include "services/commands.hpp"

namespace velmor::services {

void register_commands(bridge::CommandTable& table, const LauncherContext& context) {
    register_launcher_log(table, context);
    register_news_feed(table, context);
    register_link_opener(table);
}

}  // namespace velmor::services
