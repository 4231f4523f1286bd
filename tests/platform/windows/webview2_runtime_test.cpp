// Finding the WebView2 runtime through the registry, as the window does before
// it opens. Wine has no runtime, so what is shown here is the player's message
// for a missing one and the refusal of a recorded folder that holds none.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/windows/webview2_runtime.hpp"
#include "platform/windows/wide_text.hpp"
#include "support/file_test_support.hpp"

namespace velmor::platform::windows {
namespace {

constexpr const wchar_t* client_state_key =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Records a runtime folder for the current user, as a per-user install of the runtime does.
class RecordedRuntime {
public:
    explicit RecordedRuntime(const std::filesystem::path& folder) {
        const std::wstring& text = folder.native();
        ::RegSetKeyValueW(HKEY_CURRENT_USER, client_state_key, L"EBWebView", REG_SZ, text.c_str(),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    ~RecordedRuntime() { ::RegDeleteKeyW(HKEY_CURRENT_USER, client_state_key); }
    RecordedRuntime(const RecordedRuntime&) = delete;
    RecordedRuntime& operator=(const RecordedRuntime&) = delete;
};

TEST(WebView2RuntimeTest, NoneRecordedTellsThePlayerWhatToInstall) {
    auto runtime = find_webview2_runtime();
    ASSERT_FALSE(runtime);
    EXPECT_EQ(
        runtime.error(),
        "The Velmor Launcher needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
        "computer.\n\nInstall the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/ "
        "and start the launcher again.");
}

TEST(WebView2RuntimeTest, ARecordedFolderWithoutTheRuntimeIsNamed) {
    testing::TemporaryFolder folder("webview2");
    RecordedRuntime recorded(folder.path());
    auto runtime = find_webview2_runtime();
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error(), "The WebView2 Runtime recorded at " + utf8_path(folder.path()) +
                                   " cannot be loaded: " + describe_system_error(ERROR_MOD_NOT_FOUND) +
                                   ". Reinstall the Microsoft Edge WebView2 Runtime.");
}

}  // namespace
}  // namespace velmor::platform::windows
