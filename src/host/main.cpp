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
    remove_interrupted_writes(context.game_folder, context.data_folder);
    auto config = launcher_configuration(context, page_files(), window_icon_png());
    int status = run_application(config, launcher_commands(context));
    // Background commands that are still running end with the process, unanswered.
    std::fflush(nullptr);
    std::_Exit(status);
}
