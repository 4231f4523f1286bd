#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/launcher_context.hpp"

namespace velmor::host {

struct LauncherFolders {
    std::filesystem::path data_folder{};
    std::filesystem::path game_folder{};
    std::vector<std::filesystem::path> java_runtime_folders{};
};

// Where a launcher whose executable is at `executable` keeps its files.
// `settings_base` is the per-user settings folder, when there is one; without
// it the working folder stands in. The game folder is the executable's folder
// (the working folder when that is unknown), and a bundled Java runtime is
// looked for in the executable's folder only. Nothing is created here; each
// folder is made when a file is first written to it.
[[nodiscard]] LauncherFolders launcher_folders(const std::optional<std::filesystem::path>& executable,
                                               const std::optional<std::filesystem::path>& settings_base);

// This process's context: its folders from the executable's place and the
// environment, the site and data host from the build settings.
[[nodiscard]] LauncherContext launcher_context();

}  // namespace velmor::host
