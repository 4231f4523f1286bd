#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace velmor::platform {
namespace {

// XDG base directory rules: an explicit setting counts only when it is an
// absolute path, else the default under the home folder.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* default_under_home) {
    if (const char* configured = std::getenv(variable); configured && *configured == '/') {
        return std::filesystem::path(configured);
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / default_under_home;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> user_settings_base() {
    return xdg_base("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_data_base() {
    return xdg_base("XDG_DATA_HOME", ".local/share");
}

}  // namespace velmor::platform
