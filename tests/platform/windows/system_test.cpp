// The Windows system services without a window: texts, folders, the
// Credential Manager, random bytes and command-line quoting.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "platform/paths.hpp"
#include "platform/random.hpp"
#include "platform/secret_store.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {
namespace {

using namespace std::chrono_literals;

// The sentence must be non-empty, hold no line break and not end in a full stop, so that the
// number can follow it on one line.
TEST(WindowsTextTest, SystemErrorIsTheSystemsSentenceAndTheNumber) {
    for (int error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
        std::string text = describe_system_error(error);
        std::string suffix = " (os error " + std::to_string(error) + ")";
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        std::string sentence = text.substr(0, text.size() - suffix.size());
        EXPECT_FALSE(sentence.empty()) << text;
        EXPECT_EQ(sentence.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(sentence.back(), '.') << text;
    }
}

TEST(WindowsTextTest, TextCrossesToWideAndBackUnchanged) {
    // Empty, ASCII and multi-byte UTF-8 texts must survive both a wide-string round trip and a
    // filesystem::path round trip byte for byte.
    const std::string texts[] = {"", "plain", "J\xC3\xB6r\xC3\xB0", "\xE9\xBE\x8D \xF0\x9F\x90\x89"};
    for (const auto& text : texts) {
        EXPECT_EQ(windows::narrow(windows::widen(text)), text) << text;
        EXPECT_EQ(windows::utf8_path(windows::path_from_utf8(text)), text) << text;
    }
    // Two UTF-8 bytes must give a single UTF-16 unit, not one unit per byte.
    EXPECT_EQ(windows::widen("\xC3\xB6"), std::wstring(L"\u00f6"));
}

// The settings base must be the user's Roaming folder and the data base the Local one; the
// executable found must be this test program, by absolute path.
TEST(WindowsFoldersTest, SettingsRoamAndTheGameStaysOnTheMachine) {
    auto settings = user_settings_base();
    auto data = user_data_base();
    auto executable = executable_path();
    ASSERT_TRUE(settings && data && executable);
    EXPECT_TRUE(windows::utf8_path(*settings).ends_with("\\AppData\\Roaming")) << windows::utf8_path(*settings);
    EXPECT_TRUE(windows::utf8_path(*data).ends_with("\\AppData\\Local")) << windows::utf8_path(*data);
    EXPECT_EQ(executable->filename(), "platform_tests.exe");
    EXPECT_TRUE(executable->is_absolute());
}

TEST(WindowsRandomTest, RandomKeysDiffer) {
    auto first = random_key();
    auto second = random_key();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

// The run attribute joins the decimal values of two random bytes, so separate runs use separate
// entries unless those bytes repeat. The second call finds the entry the first one created and
// returns "first secret", ignoring the value it was given.
TEST(WindowsCredentialTest, FirstSecretIsKeptAndFoundAgain) {
    auto run = random_key();
    ASSERT_TRUE(run);
    SecretEntry item{.schema = "com.velmor.launcher.Test",
                     .attributes = {{"run", std::to_string(std::to_integer<int>((*run)[0])) +
                                                std::to_string(std::to_integer<int>((*run)[1]))},
                                    {"purpose", "tests"}},
                     .label = "Velmor Launcher test secret"};
    auto created = find_or_create_secret(item, "first secret", 5s);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(*created, "first secret");
    auto found = find_or_create_secret(item, "second secret", 5s);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, "first secret");
}

struct QuotingCase {
    std::wstring argument;
    std::wstring quoted;
};

// Quoting must leave plain text and a backslash that is not before a quote alone, quote empty text
// and text with spaces or tabs, and double the backslashes that precede a quote, so "C:\path
// with\" ends in two backslashes before its closing quote. CommandLineToArgvW must then give back
// every argument unchanged.
TEST(WindowsCommandLineTest, ArgumentsComeBackWholeThroughTheSystemsParser) {
    const QuotingCase cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"two words", L"\"two words\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\path with\\", L"\"C:\\path with\\\\\""},
        {L"back\\slash", L"back\\slash"},
        {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        {L"tab\tand\nline", L"\"tab\tand\nline\""},
    };
    std::vector<std::wstring> arguments;
    for (const auto& c : cases) {
        EXPECT_EQ(windows::quoted_argument(c.argument), c.quoted) << windows::narrow(c.argument);
        arguments.push_back(c.argument);
    }
    // The program path, which holds spaces, must come back as the first entry.
    std::wstring line = windows::command_line(L"C:\\Program Files\\Java\\bin\\java.exe", arguments);
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    std::vector<std::wstring> back(parsed, parsed + count);
    ::LocalFree(parsed);
    ASSERT_EQ(back.size(), arguments.size() + 1);
    EXPECT_EQ(back[0], L"C:\\Program Files\\Java\\bin\\java.exe");
    for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(back[i + 1], arguments[i]) << i;
}

}  // namespace
}  // namespace velmor::platform
