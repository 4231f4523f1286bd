#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/launcher_setup.hpp"
#include "host/leftovers.hpp"
#include "host/page_files.hpp"

int main() {
    using namespace velmor::host;
    auto context = launcher_context();
    auto config = launcher_configuration(context, page_files(), window_icon_png());
    // The command table lives as long as the process.
    static const auto commands = launcher_commands(context);
    // Leftovers are removed only by the launcher that shows the window; a
    // second start of the same copy leaves everything to it.
    int status = run_application(config, commands, {
        .start_up = [&context] { remove_interrupted_writes(context.game_folder, context.data_folder); },
    });
    std::fflush(nullptr);
    std::_Exit(status);
}
