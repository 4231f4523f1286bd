#include "update/commands.hpp"

#include "host/build_settings.hpp"
#include "platform/paths.hpp"
#include "update/check.hpp"
#include "update/download.hpp"

namespace velmor::update {

void register_commands(bridge::CommandTable& table) {
    table.add(bridge::command("check_for_updates", bridge::RunsOn::Background, bridge::no_arguments(),
                              []() { return check_for_updates(platform::launcher_folder(), build::site_url); }));
    table.add(bridge::command("download_update", bridge::RunsOn::Background,
                              bridge::arguments<UpdateInfo>("updateInfo"),
                              [](bridge::EventSink& events, const UpdateInfo& info) {
                                  return download_update(platform::launcher_folder(), build::site_url, info, events);
                              }));
}

}  // namespace velmor::update
