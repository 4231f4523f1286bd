#include "platform/windows/webview2_runtime.hpp"

#include <array>
#include <utility>

#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform::windows {
namespace {

// The updater's client state of the Evergreen runtime (its product code). A
// machine-wide install is recorded in the 32-bit registry view, which a 64-bit
// program reaches by its WOW6432Node name; a per-user one in HKCU.
const std::pair<HKEY, const wchar_t*> client_state_keys[] = {
    {HKEY_LOCAL_MACHINE,
     L"Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
};

std::wstring installed_runtime_folder() {
    for (auto [root, key] : client_state_keys) {
        std::array<wchar_t, MAX_PATH * 2> folder{};
        DWORD size = sizeof(folder) - sizeof(wchar_t);
        if (::RegGetValueW(root, key, L"EBWebView", RRF_RT_REG_SZ, nullptr, folder.data(), &size) == ERROR_SUCCESS &&
            folder[0] != L'\0') {
            return folder.data();
        }
    }
    return {};
}

}  // namespace

std::expected<WebView2Runtime, std::string> find_webview2_runtime() {
    std::wstring folder = installed_runtime_folder();
    if (folder.empty()) return std::unexpected(std::string(missing_webview2_runtime_message));

    WebView2Runtime runtime;
    runtime.library_path = std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    runtime.library = ::LoadLibraryExW(runtime.library_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (runtime.library == nullptr) {
        return std::unexpected("The WebView2 Runtime recorded at " + utf8_path(folder) + " cannot be loaded: " +
                               describe_system_error(static_cast<int>(::GetLastError())) +
                               ". Reinstall the Microsoft Edge WebView2 Runtime.");
    }
    runtime.create_environment = reinterpret_cast<CreateWebViewEnvironment>(
        reinterpret_cast<void*>(::GetProcAddress(runtime.library, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (runtime.create_environment == nullptr) {
        ::FreeLibrary(runtime.library);
        return std::unexpected("The WebView2 Runtime recorded at " + utf8_path(folder) +
                               " is not one this launcher can start. Reinstall the Microsoft Edge WebView2 Runtime.");
    }
    return runtime;
}

}  // namespace velmor::platform::windows
