#include "update/commands.hpp"

#include "host/build_settings.hpp"
#include "platform/paths.hpp"
#include "update/check.hpp"
#include "update/download.hpp"

namespace velmor::update {

void register_commands(bridge::CommandTable& table) {
    table.add(bridge::command("check_for_updates", bridge::RunsOn::Background, bridge::no_arguments(),
                              [](std::stop_token stop) {
                                  return check_for_updates(platform::launcher_folder(), build::site_url, {},
                                                           std::move(stop));
                              }));
    table.add(bridge::command("download_update", bridge::RunsOn::Background,
                              bridge::arguments<UpdateInfo>("updateInfo"),
                              [](bridge::EventSink& events, std::stop_token stop, const UpdateInfo& info) {
                                  return download_update(platform::launcher_folder(), build::site_url, info, events,
                                                         {.trust = {},
                                                          .idle_time_limit = default_idle_time_limit,
                                                          .stop = std::move(stop)});
                              }));
}

}  // namespace velmor::update
