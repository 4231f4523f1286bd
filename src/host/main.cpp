#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/launcher_setup.hpp"
#include "host/page_files.hpp"

int main() {
    using namespace velmor::host;
    auto context = launcher_context();
    auto config = launcher_configuration(context, page_files(), window_icon_png());
    int status = run_application(config, launcher_commands(context));
    // Background commands that are still running end with the process, unanswered.
    std::fflush(nullptr);
    std::_Exit(status);
}
