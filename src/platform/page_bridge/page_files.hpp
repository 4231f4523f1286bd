#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/window_shell.hpp"

namespace velmor::platform::page_bridge {

// The path of an address on the page's own origin ("scheme://host"), without
// its query or fragment; nothing for an address elsewhere.
[[nodiscard]] std::optional<std::string_view> page_path(std::string_view address, std::string_view origin);

// The page file served at `path`, if any.
[[nodiscard]] const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path);

}  // namespace velmor::platform::page_bridge
