#include "platform/startup_failure.hpp"

#include <cstdio>
#include <string>

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace velmor::platform {

// The launcher is a GUI program: its standard error goes nowhere unless a
// console or a redirection was given, so the player reads the reason in a box.
void report_startup_failure(std::string_view title, std::string_view what, std::string_view description) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(description.size()), description.data());
    std::fflush(stderr);
    std::wstring text = windows::widen(description);
    std::wstring caption = windows::widen(title);
    ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace velmor::platform
