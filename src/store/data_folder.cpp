#include "store/data_folder.hpp"

#include <system_error>

#include "platform/paths.hpp"

namespace velmor::store {

std::filesystem::path data_folder_path(const std::optional<std::filesystem::path>& settings_base) {
    auto folder = settings_base.value_or(".") / "VelmorLauncher";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::filesystem::path current_data_folder() {
    return data_folder_path(platform::user_settings_base());
}

}  // namespace velmor::store
