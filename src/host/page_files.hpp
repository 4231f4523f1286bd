#pragma once

#include <span>
#include <string_view>

#include "platform/window_shell.hpp"

namespace velmor::host {

// The page's files, compiled into the executable.
[[nodiscard]] std::span<const platform::PageFile> page_files();

// The 256 × 256 window icon, compiled into the executable.
[[nodiscard]] std::string_view window_icon_png();

}  // namespace velmor::host
