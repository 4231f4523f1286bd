/*
 * Registers two background commands: one checks the site for a newer client, and the other
 * downloads the entry the page sends back as updateInfo. Each lambda holds its own copies of what
 * it needs from the context. Each also takes the bridge's stop token, through which a running
 * request can be cancelled.
 */
#include "update/commands.hpp"

#include "update/check.hpp"
#include "update/download.hpp"

namespace velmor::update {

void register_commands(bridge::CommandTable& table, const LauncherContext& context) {
    // The tasks get copies: they may outlive whatever the context lives in.
    const platform::http::Trust trust{.certificate_authorities = context.certificate_authorities};
    table.add(bridge::command(
        "check_for_updates", bridge::RunsOn::Background, bridge::no_arguments(),
        [folder = context.game_folder, site = context.site_url, trust, keys = context.release_keys](
            std::stop_token stop) { return check_for_updates(folder, site, trust, keys, std::move(stop)); }));
    // Only the download takes an event sink, which carries its progress to the page.
    table.add(bridge::command(
        "download_update", bridge::RunsOn::Background, bridge::arguments<UpdateInfo>("updateInfo"),
        [folder = context.game_folder, site = context.site_url, trust](bridge::EventSink& events, std::stop_token stop,
                                                                       const UpdateInfo& info) {
            return download_update(
                folder, site, info, events,
                {.trust = trust, .idle_time_limit = default_idle_time_limit, .stop = std::move(stop), .retry = {}});
        }));
}

}  // namespace velmor::update
