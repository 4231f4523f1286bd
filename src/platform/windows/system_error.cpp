#include "platform/system_error.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace velmor::platform {

std::string describe_system_error(int error_number) {
    // WinHTTP's errors (12001 to 12199) have their texts in its own module.
    HMODULE module = nullptr;
    if (error_number > 12000 && error_number < 12200) module = ::GetModuleHandleW(L"winhttp.dll");
    wchar_t* message = nullptr;
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                             (module ? FORMAT_MESSAGE_FROM_HMODULE : 0),
                         module, static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
    ::LocalFree(message);
    // System messages end in a full stop and a line break, which would sit
    // oddly before the error number.
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) text = L"Unknown error";
    return windows::narrow(text) + " (os error " + std::to_string(static_cast<unsigned long>(error_number)) + ")";
}

}  // namespace velmor::platform
