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
    // A modal loop ends at the quit message that a closed window leaves in the
    // queue: the box would close before the player saw it. The message waits.
    MSG quit{};
    bool quitting = ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    if (quitting) ::PostQuitMessage(static_cast<int>(quit.wParam));
}

}  // namespace velmor::platform
