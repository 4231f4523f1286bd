#pragma once

// How a launcher gets its own new releases. On Windows it installs them
// itself: it fetches the studio's signed installer and runs it as it ends. On
// Linux the system's package manager updates it, and it does nothing of its own.

#include <expected>
#include <filesystem>
#include <string>

namespace velmor::platform {

// Whether this system's launcher installs its own releases.
[[nodiscard]] bool launcher_installs_own_releases();

// Starts `installer` silently in its update mode, to install over the
// launcher in `install_folder` once every launcher of that copy has ended,
// and lets it go. The error is the system's description of why it could not
// start; where the launcher does not install its own releases, it says so.
[[nodiscard]] std::expected<void, std::string> start_launcher_installer(const std::filesystem::path& installer,
                                                                        const std::filesystem::path& install_folder);

}  // namespace velmor::platform
