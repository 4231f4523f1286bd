/*
 * Turns the launcher context into window settings and runs that window. `launcher_configuration`
 * fixes everything but the bridge key, digesting the resolved folders into a per-copy instance id
 * and building the page's security policy from the site and data origins. `run_application` then
 * adds a fresh key and creates the shell. It either defers to a copy already showing its window,
 * or routes the page's calls into a dispatcher until the window closes and stops background
 * workers while the shell still exists.
 */
#include "host/application.hpp"

#include <cstdio>
#include <cstdlib>

#include "host/build_settings.hpp"
#include "host/task_runner.hpp"
#include "foundation/hex.hpp"
#include "platform/random.hpp"
#include "platform/sha256.hpp"
#include "platform/startup_failure.hpp"
#include "platform/path_text.hpp"

namespace velmor::host {

std::string origin_of(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    auto authority_end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, authority_end));
}

std::string content_security_policy(std::string_view site_url, std::string_view data_host) {
    return "default-src 'self'; connect-src 'self' " + origin_of(site_url) + " " + origin_of(data_host) +
           "; style-src 'self' 'unsafe-inline'; script-src 'self'";
}

std::string instance_id(std::string_view application_id, const std::filesystem::path& game_folder,
                        const std::filesystem::path& data_folder) {
    // If the path cannot be made absolute, the folder is kept as given; weakly_canonical resolves
    // links only along the part that exists, and if it fails the lexically normal form is used, so
    // a path is always produced for the digest.
    auto resolved = [](const std::filesystem::path& folder) {
        std::error_code error;
        auto path = std::filesystem::absolute(folder, error);
        if (error) path = folder;
        auto canonical = std::filesystem::weakly_canonical(path, error);
        return error ? path.lexically_normal() : canonical;
    };
    platform::Sha256 digest;
    digest.update(platform::path_text(resolved(game_folder)));
    // A NUL never occurs in a path, so no two pairs of folders read alike.
    digest.update(std::string_view("\0", 1));
    digest.update(platform::path_text(resolved(data_folder)));
    // An element of the id must not begin with a digit.
    return std::string(application_id) + ".copy_" + digest.hex_digest().substr(0, 16);
}

platform::ShellSettings launcher_configuration(const LauncherContext& context,
                                               std::span<const platform::PageFile> page_files,
                                               std::string_view icon_png) {
    constexpr std::string_view application_id = "com.velmor.launcher";
    // The bridge key stays empty here; run_application fills it in for each run.
    return {
        .application_id = std::string(application_id),
        .instance_id = instance_id(application_id, context.game_folder, context.data_folder),
        .title = "Velmor Launcher",
        .width = 1280,
        .height = 720,
        .icon_png = icon_png,
        .page_files = page_files,
        .entry_path = "/index.html",
        .content_security_policy = content_security_policy(context.site_url, context.data_host),
        .drag_region_selector = ".navbar",
        .bridge_key = {},  // made anew by each run
        .developer_tools = build::developer_tools,
        // The darkest tone of the page's backdrop (its html background).
        .background_rgb = 0x0d0d0d,
    };
}

int run_application(const platform::ShellSettings& config, const bridge::CommandTable& commands,
                    const StartUpHooks& hooks) {
    // Reports under the window's title and yields the failure status, so each failing step returns
    // through it.
    auto fatal = [&config](std::string_view what, std::string_view description) {
        platform::report_startup_failure(config.title, what, description);
        return EXIT_FAILURE;
    };
    // The key is made before the shell because the copied settings must carry it, as lower-case
    // hex, when the shell is created.
    auto key = platform::random_key();
    if (!key) return fatal("failed to generate the bridge key", key.error());

    platform::ShellSettings settings = config;
    settings.bridge_key = to_hex(*key);
    auto shell = platform::WindowShell::create(std::move(settings));
    if (!shell) return fatal("error while running the application", shell.error());
    std::string instance_note = (*shell)->instance_note();
    if (!instance_note.empty()) std::fprintf(stderr, "%s\n", instance_note.c_str());
    // Another launcher of this copy owns the window, so no dispatcher or workers are set up and
    // run's status is returned directly.
    if ((*shell)->shown_elsewhere()) {
        hooks.shown_elsewhere();
        return (*shell)->run();
    }
    hooks.start_up(instance_note);

    WorkerThreads workers;
    // The call handler captures the dispatcher by reference, so the dispatcher and the workers
    // stay in this frame until run has returned.
    bridge::Dispatcher dispatcher(commands, (*shell)->events(), (*shell)->main_thread(), workers);
    (*shell)->set_call_handler(
        [&dispatcher](std::string_view command, record::ReadResult<Json> arguments, bridge::Reply reply) {
            dispatcher.dispatch(command, std::move(arguments), std::move(reply));
        });
    int status = (*shell)->run();
    // The window is closed. Background tasks still use the shell's event sink
    // and queue: they are stopped and waited for while both exist. Their
    // answers stay queued and are never delivered.
    workers.stop_and_join();
    return status;
}

}  // namespace velmor::host
