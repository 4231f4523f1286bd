// Writes what it was started with to the file named by its first argument:
// one line per further argument, then its working folder and the value of
// VELMOR_TEST_MARKER (or "<unset>"), all as UTF-8. Written to a new name and
// moved into place, so that a reader never sees half of it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "platform/windows/wide_text.hpp"

using velmor::platform::windows::narrow;

int wmain(int count, wchar_t** arguments) {
    if (count < 2) return 2;
    std::string text;
    for (int index = 2; index < count; ++index) text += narrow(arguments[index]) + "\n";
    wchar_t folder[MAX_PATH * 4];
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
    text += "folder=" + narrow(std::wstring_view(folder, length)) + "\n";
    const wchar_t* marker = _wgetenv(L"VELMOR_TEST_MARKER");
    text += "marker=" + (marker != nullptr ? narrow(marker) : std::string("<unset>")) + "\n";

    std::wstring partial = std::wstring(arguments[1]) + L".part";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (out == nullptr) return 3;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return ::MoveFileExW(partial.c_str(), arguments[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
