#pragma once

// Finds the installed Evergreen WebView2 runtime without Microsoft's loader
// library: the runtime's updater records its folder in the registry, and the
// runtime's own EmbeddedBrowserWebView.dll creates web view environments.

#include <expected>
#include <filesystem>
#include <string>

#include <windows.h>
#include <unknwn.h>

namespace velmor::platform::windows {

// What the player is told when no runtime is installed: what to install and where.
inline constexpr std::string_view missing_webview2_runtime_message =
    "The Velmor Launcher needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
    "Install the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/ "
    "and start the launcher again.";

// The runtime's entry point, as the loader library calls it: whether to look
// for a running instance, the runtime kind (0: installed), the user data
// folder, the environment options and the completion handler.
using CreateWebViewEnvironment = HRESULT(STDAPICALLTYPE*)(bool, int, PCWSTR, IUnknown*, IUnknown*);

struct WebView2Runtime {
    std::filesystem::path library_path;
    HMODULE library = nullptr;  // stays loaded for the process's life
    CreateWebViewEnvironment create_environment = nullptr;
};

// The newest installed runtime, machine-wide or the player's own. Fails with
// missing_webview2_runtime_message when none is recorded, or with what is
// wrong with the one that is.
[[nodiscard]] std::expected<WebView2Runtime, std::string> find_webview2_runtime();

}  // namespace velmor::platform::windows
