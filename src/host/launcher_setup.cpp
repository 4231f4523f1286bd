/*
 * Decides where the launcher keeps its files and assembles the context from the platform's folders
 * and the build settings. A marker file beside the executable makes the copy portable, so the game
 * files and the Java search stay in the executable's folder; otherwise they go under the user data
 * base.
 */
#include "host/launcher_setup.hpp"

#include <system_error>

#include "host/build_settings.hpp"
#include "host/release_keys.hpp"
#include "platform/paths.hpp"
#include "store/data_folder.hpp"

namespace velmor::host {
namespace {

// An error while checking for the marker counts as not portable.
bool is_portable(const std::filesystem::path& executable_folder) {
    std::error_code error;
    return std::filesystem::exists(executable_folder / portable_marker_name, error) && !error;
}

}  // namespace

LauncherFolders launcher_folders(const std::optional<std::filesystem::path>& executable,
                                 const std::optional<std::filesystem::path>& settings_base,
                                 const std::optional<std::filesystem::path>& data_base) {
    // The data folder comes from the settings base in both layouts.
    LauncherFolders folders{.data_folder = store::data_folder_path(settings_base)};
    std::optional<std::filesystem::path> executable_folder;
    if (executable && executable->has_parent_path()) executable_folder = executable->parent_path();

    if (executable_folder && is_portable(*executable_folder)) {
        folders.game_folder = *executable_folder;
        folders.portable = true;
        folders.java_runtime_folders = {*executable_folder};
        return folders;
    }
    // Without a data base the game folder is relative to the working folder; the executable's
    // folder is searched second unless it equals the game folder by path comparison.
    folders.game_folder = data_base.value_or(".") / launcher_folder_name;
    folders.java_runtime_folders = {folders.game_folder};
    if (executable_folder && *executable_folder != folders.game_folder) {
        folders.java_runtime_folders.push_back(*executable_folder);
    }
    return folders;
}

LauncherContext launcher_context() {
    auto folders =
        launcher_folders(platform::executable_path(), platform::user_settings_base(), platform::user_data_base());
    return {
        .data_folder = std::move(folders.data_folder),
        .game_folder = std::move(folders.game_folder),
        .portable = folders.portable,
        .java_runtime_folders = std::move(folders.java_runtime_folders),
        .site_url = std::string(build::site_url),
        .release_keys = {build::release_keys.begin(), build::release_keys.end()},
        .data_host = std::string(build::data_host),
        .credential_passphrase = std::string(build::credential_passphrase),
        .certificate_authorities = std::nullopt,
    };
}

}  // namespace velmor::host
