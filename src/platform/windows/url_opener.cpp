#include "platform/url_opener.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {

// The caller has checked the address (http or https only); the shell's open
// action hands it to the default browser as one string, with no command
// line in between that could split it.
std::expected<void, std::string> open_with_default_handler(const std::string& url) {
    // The shell may use COM on this thread; it asks for a single-threaded apartment.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::wstring address = windows::widen(url);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = address.c_str();
    open.nShow = SW_SHOWNORMAL;
    bool started = ::ShellExecuteExW(&open);
    DWORD error = ::GetLastError();
    if (SUCCEEDED(com)) ::CoUninitialize();
    if (started) return {};
    return std::unexpected(describe_system_error(static_cast<int>(error)));
}

}  // namespace velmor::platform
