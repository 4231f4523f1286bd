#include "services/commands.hpp"

namespace velmor::services {

void register_news_feed(bridge::CommandTable&) {}

}  // namespace velmor::services
