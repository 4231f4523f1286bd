#pragma once

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"

namespace velmor::services {

// Adds the log, news and link commands to the bridge's table.
void register_commands(bridge::CommandTable& table, const LauncherContext& context);

void register_launcher_log(bridge::CommandTable& table, const LauncherContext& context);
void register_news_feed(bridge::CommandTable& table, const LauncherContext& context);
void register_link_opener(bridge::CommandTable& table);

}  // namespace velmor::services
