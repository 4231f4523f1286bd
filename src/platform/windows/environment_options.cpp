/*
 * Implements the WebView2 environment options by hand. Strings are kept as wide strings and one
 * flag as a BOOL. Each getter hands out a fresh copy in COM task memory, which the caller frees,
 * and each setter replaces the stored value. The reference count starts at 1 for the creator and
 * is atomic. Release deletes the object at zero, and the destructor is private, so only Release
 * ends it.
 */
#include "platform/windows/environment_options.hpp"

#include <cstring>

#include <objbase.h>

namespace velmor::platform::windows {
namespace {

// A copy the caller frees with CoTaskMemFree, as COM's out-strings are.
HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    // The terminator is counted and copied too: "en" takes 3 wide characters.
    auto bytes = (text.size() + 1) * sizeof(wchar_t);
    *value = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    // On failure the caller's pointer is left null.
    if (*value == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*value, text.c_str(), bytes);
    return S_OK;
}

HRESULT take(LPCWSTR value, std::wstring& into) {
    // A null value is stored as an empty string, so a later get hands out "" rather than null.
    into = value != nullptr ? value : L"";
    return S_OK;
}

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring target_version) : target_version_(std::move(target_version)) {}

HRESULT EnvironmentOptions::QueryInterface(REFIID requested, void** object) {
    if (object == nullptr) return E_POINTER;
    if (::IsEqualIID(requested, IID_IUnknown) || ::IsEqualIID(requested, IID_ICoreWebView2EnvironmentOptions)) {
        *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        // The caller releases the reference it receives, so one is added before it is handed out.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() {
    return ++references_;
}

ULONG EnvironmentOptions::Release() {
    ULONG left = --references_;
    // The count is read into a local first, so nothing of the deleted object is touched
    // afterwards.
    if (left == 0) delete this;
    return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return hand_out(additional_arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    return take(value, additional_arguments_);
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
    return hand_out(language_, value);
}
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    return take(value, language_);
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return hand_out(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    return take(value, target_version_);
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    single_sign_on_ = allow;
    return S_OK;
}

}  // namespace velmor::platform::windows
