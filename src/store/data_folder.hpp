#pragma once

#include <filesystem>
#include <optional>

namespace velmor::store {

// `VelmorLauncher` under `settings_base`, or under the working folder when
// there is no base. Only the name: the folder is made when a file is saved in it.
[[nodiscard]] std::filesystem::path data_folder_path(const std::optional<std::filesystem::path>& settings_base);

}  // namespace velmor::store
