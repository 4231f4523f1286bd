#pragma once

// The options a WebView2 environment is created with. The SDK's own
// implementation needs WRL, which mingw-w64 lacks; this one keeps the values
// in wide strings and hands out copies as the interface asks.

#include <atomic>
#include <string>

#include "platform/windows/webview2.hpp"

namespace velmor::platform::windows {

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
public:
    // `target_version`: the oldest runtime whose interfaces this program was built against.
    explicit EnvironmentOptions(std::wstring target_version);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    ~EnvironmentOptions() = default;

    std::atomic<ULONG> references_{1};
    std::wstring additional_arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace velmor::platform::windows
