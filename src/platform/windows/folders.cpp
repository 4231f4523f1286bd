#include "platform/folders.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace velmor::platform {

// Folders under the player's profile are private to the player already: a new
// folder inherits the profile's access list, which is the Windows counterpart
// of a folder open to its owner alone.
void create_private_folders(const std::filesystem::path& folder) {
    if (is_never_created(folder)) return;
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // An existing folder fails with ERROR_ALREADY_EXISTS, which is fine; a
        // real failure shows again, more precisely, when the file inside is written.
        ::CreateDirectoryW(partial.c_str(), nullptr);
    }
}

std::string in_folder(const std::filesystem::path& folder) {
    return " in " + windows::utf8_path(folder);
}

}  // namespace velmor::platform
