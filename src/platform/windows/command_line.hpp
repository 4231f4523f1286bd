#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmor::platform::windows {

// One argument quoted so that CommandLineToArgvW and the C runtime's start-up
// code give it back unchanged: inside quotes, backslashes count only before a
// quote, where each must be doubled and the quote escaped.
[[nodiscard]] std::wstring quoted_argument(std::wstring_view argument);

// The command line of `program` with `arguments`, each quoted where needed.
[[nodiscard]] std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace velmor::platform::windows
