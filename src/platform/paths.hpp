#pragma once

#include <filesystem>
#include <optional>

namespace velmor::platform {

// Full path of the running executable, if the system can tell it.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

// The folder holding the running executable, or "." when it cannot be
// determined. Created with its parents on each call; failures are ignored.
[[nodiscard]] std::filesystem::path launcher_folder();

// The per-user folder for application settings (XDG config home), if any.
[[nodiscard]] std::optional<std::filesystem::path> user_settings_base();

}  // namespace velmor::platform
