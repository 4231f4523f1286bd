#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/launcher_setup.hpp"
#include "host/leftovers.hpp"
#include "host/page_files.hpp"
#include "host/self_update.hpp"
#include "platform/folders.hpp"
#include "services/launcher_log.hpp"

int main() {
    using namespace velmor::host;
    auto context = launcher_context();
    auto config = launcher_configuration(context, page_files(), window_icon_png());
    // The command table lives as long as the process.
    static const auto commands = launcher_commands(context);
    // A portable copy's folder holds the executable: renamed or deleted while
    // the launcher runs, it is not made again at its old place.
    if (context.portable) velmor::platform::never_create_folder(context.game_folder);
    // Beside the window from the start, so that a launcher whose window
    // cannot open still gets the release that mends it.
    auto self_update = SelfUpdate::start(context);
    // Leftovers are removed, and the launcher updated, only by the launcher
    // that shows the window; a second start of the same copy leaves both to it.
    int status = run_application(config, commands,
                                 {
                                     .start_up =
                                         [&context](std::string_view instance_note) {
                                             // Another launcher of this copy that did not answer: the log says why this
                                             // window runs beside it.
                                             if (!instance_note.empty()) {
                                                 auto line = velmor::services::log_line(
                                                     std::chrono::system_clock::now(), "INFO", instance_note);
                                                 (void)velmor::services::write_log(context.game_folder, line);
                                             }
                                             remove_interrupted_writes(context.game_folder, context.data_folder);
                                         },
                                     .shown_elsewhere = [&self_update] { self_update.stand_down(); },
                                 });
    self_update.finish();
    std::fflush(nullptr);
    std::_Exit(status);
}
