#include "platform/launcher_installer.hpp"

namespace velmor::platform {

// The launcher comes from a package, and the package manager replaces it.
bool launcher_installs_own_releases() {
    return false;
}

std::expected<void, std::string> start_launcher_installer(const std::filesystem::path&, const std::filesystem::path&) {
    return std::unexpected("the system's package manager updates this launcher");
}

}  // namespace velmor::platform
