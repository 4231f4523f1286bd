#include "host/launcher_setup.hpp"

#include "host/build_settings.hpp"
#include "platform/paths.hpp"
#include "store/data_folder.hpp"

namespace velmor::host {

LauncherFolders launcher_folders(const std::optional<std::filesystem::path>& executable,
                                 const std::optional<std::filesystem::path>& settings_base) {
    LauncherFolders folders{.data_folder = store::data_folder_path(settings_base), .game_folder = "."};
    if (executable && executable->has_parent_path()) {
        folders.game_folder = executable->parent_path();
        folders.java_runtime_folders = {executable->parent_path()};
    }
    return folders;
}

LauncherContext launcher_context() {
    auto folders = launcher_folders(platform::executable_path(), platform::user_settings_base());
    return {
        .data_folder = std::move(folders.data_folder),
        .game_folder = std::move(folders.game_folder),
        .java_runtime_folders = std::move(folders.java_runtime_folders),
        .site_url = std::string(build::site_url),
        .data_host = std::string(build::data_host),
        .credential_passphrase = std::string(build::credential_passphrase),
        .certificate_authorities = std::nullopt,
    };
}

}  // namespace velmor::host
