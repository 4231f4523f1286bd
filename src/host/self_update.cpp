/*
 * Checks for a newer launcher in the background and runs its installer as the process ends.
 * `start` launches a thread that fills the shared `ready_` slot with a verified installer, or
 * leaves it empty. `stand_down` may come at any time before `finish`. `finish`, called once, joins
 * the thread and then records and starts the installer, logging the outcome to the game folder.
 */
#include "host/self_update.hpp"

#include <chrono>

#include "host/build_settings.hpp"
#include "platform/launcher_installer.hpp"
#include "platform/path_text.hpp"
#include "platform/paths.hpp"
#include "services/launcher_log.hpp"

namespace velmor::host {

SelfUpdate SelfUpdate::start(const LauncherContext& context) {
    SelfUpdate self;
    // Made before the early return, so every object has a slot, even one whose thread never
    // starts.
    self.ready_ = std::make_shared<std::optional<update::VerifiedInstaller>>();
    auto executable = platform::executable_path();
    // Returning here leaves `worker_` not joinable, so `finish` returns at once and nothing is
    // fetched or installed.
    if (!platform::launcher_installs_own_releases() || !executable || !executable->has_parent_path()) return self;
    self.own_version_ = std::string(build::version);
    self.game_folder_ = context.game_folder;
    self.install_folder_ = executable->parent_path();
    update::LauncherUpdateSettings settings{
        .own_version = self.own_version_,
        .copy = context.portable ? update::LauncherCopy::Portable : update::LauncherCopy::Installed,
        .release_keys = context.release_keys,
        .download = {.trust = {.certificate_authorities = context.certificate_authorities},
                     .idle_time_limit = update::default_idle_time_limit,
                     .stop = {},
                     .retry = {}},
    };
    // The thread fills it in and ends before `finish` reads it (join).
    auto ready = self.ready_;
    // The lambda captures copies and the shared slot, not `self`, because `self` is moved out when
    // this function returns.
    self.worker_ = std::jthread([ready, settings = std::move(settings), game_folder = context.game_folder,
                                 site = context.site_url](std::stop_token stop) mutable {
        update::report_started_install(game_folder, settings.own_version);
        // Handing the thread's stop token to the download means `stand_down`'s `request_stop` ends
        // the fetch early.
        settings.download.stop = std::move(stop);
        *ready = update::fetch_launcher_update(game_folder, site, settings);
    });
    return self;
}

void SelfUpdate::stand_down() {
    // The flag matters even after a completed fetch: `finish` reads it after the join and then
    // installs nothing.
    stood_down_ = true;
    worker_.request_stop();
}

void SelfUpdate::finish() {
    if (!worker_.joinable()) return;
    worker_.join();
    // Nothing runs when this launcher stood down or the look found no installer.
    if (stood_down_ || !ready_ || !*ready_) return;
    const update::VerifiedInstaller& installer = **ready_;
    auto log = [this](std::string_view level, std::string_view message) {
        (void)services::write_log(game_folder_, services::log_line(std::chrono::system_clock::now(), level, message));
    };
    // The installer is started only after this record succeeds; a failed record is logged and the
    // install is skipped.
    if (auto recorded = update::record_started_install(game_folder_, own_version_, installer); !recorded) {
        log("ERROR", "Launcher update not started: " + recorded.error());
        return;
    }
    if (auto started = platform::start_launcher_installer(installer.path, install_folder_); !started) {
        log("ERROR", "Launcher update not started: " + started.error());
        return;
    }
    log("INFO",
        "Started the installer of launcher " + installer.version + " for " + platform::path_text(install_folder_));
}

}  // namespace velmor::host
