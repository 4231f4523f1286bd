#pragma once

#include <filesystem>
#include <optional>

namespace velmor::platform {

// Full path of the running executable, if the system can tell it.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

// The per-user folder for application settings (XDG config home), if any.
[[nodiscard]] std::optional<std::filesystem::path> user_settings_base();

// The per-user folder for application data (XDG data home), if any.
[[nodiscard]] std::optional<std::filesystem::path> user_data_base();

}  // namespace velmor::platform
