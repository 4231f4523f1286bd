#include "platform/windows/command_line.hpp"

namespace velmor::platform::windows {

std::wstring quoted_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        if (c == L'"') backslashes = backslashes * 2 + 1;
        quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Before the closing quote, every backslash is doubled.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
    // The program's own name ends at the first quote pair or space, with no
    // escapes: it is always quoted whole, and a path holds no quote.
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    for (const auto& argument : arguments) line += L" " + quoted_argument(argument);
    return line;
}

}  // namespace velmor::platform::windows
