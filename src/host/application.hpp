#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/bridge.hpp"
#include "foundation/launcher_context.hpp"
#include "platform/window_shell.hpp"

namespace velmor::host {

// "scheme://host[:port]" of an address, without path, query or fragment.
[[nodiscard]] std::string origin_of(std::string_view url);

[[nodiscard]] std::string content_security_policy(std::string_view site_url, std::string_view data_host);

// The id under which a launcher copy keeps one window: `application_id` and a
// short digest of the copy's game folder and data folder (symbolic links
// resolved), so that a copy elsewhere, or one with other settings, runs beside
// it with a window of its own.
[[nodiscard]] std::string instance_id(std::string_view application_id, const std::filesystem::path& game_folder,
                                      const std::filesystem::path& data_folder);

// The launcher's window, fixed but for the bridge key, which each run makes
// anew: one window per launcher copy (see `instance_id`), developer tools from
// the build-time settings, the page's security policy from the context's origins.
[[nodiscard]] platform::ShellSettings launcher_configuration(const LauncherContext& context,
                                                             std::span<const platform::PageFile> page_files,
                                                             std::string_view icon_png);

struct StartUpHooks {
    // Runs once the window is built, before the page is served, with the
    // window's note about another launcher of the copy that did not answer
    // (see `WindowShell::instance_note`), or an empty text.
    std::function<void(std::string_view instance_note)> start_up = [](std::string_view) {};
    // Runs instead when another launcher of the same copy shows the window.
    std::function<void()> shown_elsewhere = [] {};
};

// Creates the window of `config` with a new bridge key, runs `hooks.start_up`, serves the page and dispatches
// its calls until the window closes, then stops the background commands still
// running and waits for them. When another launcher of the same copy already
// shows its window, that window is brought to the front instead, with nothing
// else done but `hooks.shown_elsewhere`, and the status is 0. Every note about
// another launcher of the copy also goes to standard error. Returns the
// process's exit status; on a fatal failure the message goes to standard
// error and the status is EXIT_FAILURE.
[[nodiscard]] int run_application(const platform::ShellSettings& config, const bridge::CommandTable& commands,
                                  const StartUpHooks& hooks);

}  // namespace velmor::host
