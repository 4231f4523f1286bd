/*
 * Names the launcher's data folder under the settings base, or else under the working folder.
 */
#include "store/data_folder.hpp"

#include "foundation/launcher_context.hpp"

namespace velmor::store {

std::filesystem::path data_folder_path(const std::optional<std::filesystem::path>& settings_base) {
    return settings_base.value_or(".") / launcher_folder_name;
}

}  // namespace velmor::store
