#include <cstdio>
#include <cstdlib>

#include "host/application.hpp"
#include "host/launcher_commands.hpp"
#include "host/page_files.hpp"

int main() {
    using namespace velmor::host;
    auto config = launcher_configuration(page_files(), window_icon_png());
    // The command table lives as long as the process.
    static const auto commands = launcher_commands();
    int status = run_application(config, commands);
    std::fflush(nullptr);
    std::_Exit(status);
}
