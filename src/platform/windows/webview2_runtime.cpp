#include "platform/windows/webview2_runtime.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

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

struct RecordedRuntime {
    std::wstring folder;
    // The folder's name is the runtime's version, such as 144.0.3719.77;
    // empty when it is no version.
    std::vector<unsigned long> version;
};

std::vector<unsigned long> version_of(const std::wstring& folder) {
    std::wstring name = std::filesystem::path(folder).filename().native();
    std::vector<unsigned long> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = std::min(name.find(L'.', start), name.size());
        if (end == start || name.find_first_not_of(L"0123456789", start) < end) return {};
        parts.push_back(std::wcstoul(name.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
    }
    return parts;
}

// Every recorded runtime, the newest version first; at the same version the
// machine-wide one first.
std::vector<RecordedRuntime> recorded_runtimes() {
    std::vector<RecordedRuntime> recorded;
    for (auto [root, key] : client_state_keys) {
        std::array<wchar_t, MAX_PATH * 2> folder{};
        DWORD size = sizeof(folder) - sizeof(wchar_t);
        if (::RegGetValueW(root, key, L"EBWebView", RRF_RT_REG_SZ, nullptr, folder.data(), &size) == ERROR_SUCCESS &&
            folder[0] != L'\0') {
            recorded.push_back({folder.data(), version_of(folder.data())});
        }
    }
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const RecordedRuntime& a, const RecordedRuntime& b) { return a.version > b.version; });
    return recorded;
}

std::expected<WebView2Runtime, std::string> load_runtime(const std::wstring& folder) {
    WebView2Runtime runtime;
    runtime.library_path = std::filesystem::path(folder) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
    runtime.library = ::LoadLibraryExW(runtime.library_path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (runtime.library == nullptr) {
        return std::unexpected("The WebView2 Runtime recorded at " + utf8_path(folder) +
                               " cannot be loaded: " + describe_system_error(static_cast<int>(::GetLastError())) +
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

}  // namespace

std::expected<WebView2Runtime, std::string> find_webview2_runtime() {
    auto recorded = recorded_runtimes();
    if (recorded.empty()) return std::unexpected(std::string(missing_webview2_runtime_message));
    // A record outlives an uninstalled runtime: the next one may still load.
    std::string newest_error;
    for (const auto& record : recorded) {
        auto runtime = load_runtime(record.folder);
        if (runtime) return runtime;
        if (newest_error.empty()) newest_error = runtime.error();
    }
    return std::unexpected(newest_error);
}

}  // namespace velmor::platform::windows
