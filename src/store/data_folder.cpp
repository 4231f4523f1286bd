#include "store/data_folder.hpp"

#include <system_error>

#include "platform/paths.hpp"

namespace velmor::store {

std::filesystem::path data_folder_path(const std::optional<std::filesystem::path>& settings_base) {
    auto folder = settings_base.value_or(".") / "VelmorLauncher";
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    // The folder holds the password cipher texts: only its owner may look inside.
    if (std::filesystem::create_directory(folder, ignored)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    }
    return folder;
}

std::filesystem::path current_data_folder() {
    return data_folder_path(platform::user_settings_base());
}

}  // namespace velmor::store
