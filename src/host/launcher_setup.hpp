#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/launcher_context.hpp"

namespace velmor::host {

// A file of this name beside the executable makes a portable copy, one that
// keeps its game files beside itself.
inline constexpr std::string_view portable_marker_name = "portable.txt";

struct LauncherFolders {
    std::filesystem::path data_folder{};
    std::filesystem::path game_folder{};
    bool portable = false;
    std::vector<std::filesystem::path> java_runtime_folders{};
};

// Where a launcher whose executable is at `executable` keeps its files.
// `settings_base` and `data_base` are the per-user settings and data folders,
// when there are any; without them the working folder stands in.
// - Portable copy: the game folder is the executable's folder, where a bundled
//   Java runtime is also looked for.
// - Installed copy (no marker, or no known executable): the game folder is
//   `VelmorLauncher` under the data base, searched for a bundled Java runtime
//   before the executable's folder.
// Nothing is created here; each folder is made when a file is first written to it.
[[nodiscard]] LauncherFolders launcher_folders(const std::optional<std::filesystem::path>& executable,
                                               const std::optional<std::filesystem::path>& settings_base,
                                               const std::optional<std::filesystem::path>& data_base);

// This process's context: its folders from the executable's place and the
// environment, the site and data host from the build settings.
[[nodiscard]] LauncherContext launcher_context();

}  // namespace velmor::host
