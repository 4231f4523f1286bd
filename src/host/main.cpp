#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/leftovers.hpp"
#include "host/page_files.hpp"
#include "platform/paths.hpp"
#include "store/data_folder.hpp"

int main() {
    using namespace velmor::host;
    remove_interrupted_writes(velmor::platform::launcher_folder(), velmor::store::current_data_folder());
    auto config = launcher_configuration(page_files(), window_icon_png());
    int status = run_application(config, launcher_commands());
    // Background commands that are still running end with the process, unanswered.
    std::fflush(nullptr);
    std::_Exit(status);
}
