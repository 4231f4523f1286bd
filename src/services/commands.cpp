#include "services/commands.hpp"

namespace velmor::services {

void register_commands(bridge::CommandTable& table) {
    register_launcher_log(table);
    register_news_feed(table);
    register_link_opener(table);
}

}  // namespace velmor::services
