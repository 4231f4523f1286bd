/*
 * Maps addresses on the page's origin to its files: page_path strips the origin, query and
 * fragment, and find_page_file matches the result exactly.
 */
#include "platform/page_bridge/page_files.hpp"

#include <algorithm>

namespace velmor::platform::page_bridge {

std::optional<std::string_view> page_path(std::string_view address, std::string_view origin) {
    if (!address.starts_with(origin) || address.substr(origin.size(), 1) != "/") return std::nullopt;
    auto path = address.substr(origin.size());
    return path.substr(0, path.find_first_of("?#"));
}

const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path) {
    auto found = std::ranges::find(files, path, &PageFile::path);
    return found != files.end() ? &*found : nullptr;
}

}  // namespace velmor::platform::page_bridge
