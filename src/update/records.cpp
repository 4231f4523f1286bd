/*
 * Picks a manifest's standalone file entry by searching each entry's os field.
 */
#include "update/records.hpp"

#include <algorithm>

namespace velmor::update {

std::optional<FileEntry> standalone_entry(const Manifest& manifest) {
    auto found = std::ranges::find(manifest.files, standalone_kind, &FileEntry::os);
    if (found == manifest.files.end()) return std::nullopt;
    return *found;
}

}  // namespace velmor::update
