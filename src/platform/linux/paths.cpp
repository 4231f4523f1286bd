#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace velmor::platform {

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

std::filesystem::path launcher_folder() {
    std::filesystem::path folder = ".";
    if (auto executable = executable_path(); executable && executable->has_parent_path()) {
        folder = executable->parent_path();
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::optional<std::filesystem::path> user_settings_base() {
    // XDG base directory rules: an explicit setting must be absolute, else ~/.config.
    if (const char* configured = std::getenv("XDG_CONFIG_HOME"); configured && *configured == '/') {
        return std::filesystem::path(configured);
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return std::nullopt;
}

}  // namespace velmor::platform
