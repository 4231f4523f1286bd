#include "platform/folders.hpp"

#include <sys/stat.h>

namespace velmor::platform {

void create_private_folders(const std::filesystem::path& folder) {
    if (is_never_created(folder)) return;
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // An existing folder fails with EEXIST, which is fine; a real failure
        // shows again, more precisely, when the file inside is written.
        ::mkdir(partial.c_str(), 0700);
    }
}

std::string in_folder(const std::filesystem::path& folder) {
    return " in " + folder.string();
}

}  // namespace velmor::platform
