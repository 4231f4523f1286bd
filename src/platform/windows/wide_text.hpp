#pragma once

// Text inside the launcher is UTF-8; Win32 speaks UTF-16. These two helpers
// are the only place where one becomes the other.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::platform::windows {

// UTF-16 of UTF-8 text; invalid sequences become U+FFFD.
[[nodiscard]] std::wstring widen(std::string_view utf8);
// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view utf16);

// A path's UTF-8 text. std::filesystem::path::string() would give the ANSI
// code page's bytes with this C library, which loses every other letter.
[[nodiscard]] inline std::string utf8_path(const std::filesystem::path& path) {
    return narrow(path.native());
}
[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view utf8) {
    return widen(utf8);
}

}  // namespace velmor::platform::windows
