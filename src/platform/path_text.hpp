#pragma once

// Paths and UTF-8 text. path::string() and path(std::string) use the system's
// narrow encoding, which on Windows is the ANSI code page, not UTF-8: text
// that crosses between the two goes through these instead.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::platform {

[[nodiscard]] inline std::string path_text(const std::filesystem::path& path) {
    auto text = path.u8string();
    return {text.begin(), text.end()};
}

[[nodiscard]] inline std::filesystem::path path_from_text(std::string_view utf8) {
    return std::u8string(utf8.begin(), utf8.end());
}

}  // namespace velmor::platform
