#pragma once

#include <filesystem>
#include <optional>

namespace velmor::store {

// `VelmorLauncher` under `settings_base`, or under the working folder when
// there is no base. The folder is created with its parents, for its owner
// only (a folder that exists keeps its permissions); a failure is
// ignored, so that reading then finds nothing and writing reports its own error.
[[nodiscard]] std::filesystem::path data_folder_path(const std::optional<std::filesystem::path>& settings_base);

// The data folder under the user's settings folder, computed afresh on each call.
[[nodiscard]] std::filesystem::path current_data_folder();

}  // namespace velmor::store
