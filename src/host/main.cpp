#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/launcher_setup.hpp"
#include "host/leftovers.hpp"
#include "host/page_files.hpp"
#include "host/self_update.hpp"

int main() {
    using namespace velmor::host;
    auto context = launcher_context();
    auto config = launcher_configuration(context, page_files(), window_icon_png());
    // The command table lives as long as the process.
    static const auto commands = launcher_commands(context);
    // Beside the window from the start, so that a launcher whose window
    // cannot open still gets the release that mends it.
    auto self_update = SelfUpdate::start(context);
    // Leftovers are removed, and the launcher updated, only by the launcher
    // that shows the window; a second start of the same copy leaves both to it.
    int status = run_application(config, commands, {
        .start_up = [&context] { remove_interrupted_writes(context.game_folder, context.data_folder); },
        .shown_elsewhere = [&self_update] { self_update.stand_down(); },
    });
    self_update.finish();
    std::fflush(nullptr);
    std::_Exit(status);
}
