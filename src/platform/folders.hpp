#pragma once

#include <filesystem>
#include <string>

namespace velmor::platform {

// Creates `folder` and any missing folders above it, each new one open to its
// owner alone (0700), as the XDG base directory rules ask of the folders an
// application makes. Existing folders are left as they are. A failure is
// ignored: the write that follows reports it in its own words.
// A folder given to `never_create_folder` is never made, not even its parents.
void create_private_folders(const std::filesystem::path& folder);

// Marks a folder that the launcher finds but never makes: a portable copy's
// own folder, which holds the executable. Moved or deleted while the launcher
// runs, it is no longer the launcher's to fill, so `create_private_folders`
// leaves it missing and the write that follows fails and names it.
void never_create_folder(const std::filesystem::path& folder);
[[nodiscard]] bool is_never_created(const std::filesystem::path& folder);

// " in " and the folder, to follow an error about a file in it: the player
// may not know where an installed launcher keeps its files.
[[nodiscard]] std::string in_folder(const std::filesystem::path& folder);

}  // namespace velmor::platform
