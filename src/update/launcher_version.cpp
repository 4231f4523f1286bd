/*
 * Parses a dotted version text one piece at a time, between dots, into up to four 16-bit numbers,
 * and refuses the whole text with one message if any piece is bad.
 */
#include "update/launcher_version.hpp"

#include <algorithm>
#include <charconv>

namespace velmor::update {

std::expected<LauncherVersion, std::string> LauncherVersion::parse(std::string_view text) {
    const auto refused = [&] {
        return std::unexpected("the version \"" + std::string(text) +
                               "\" is not one to four numbers from 0 to 65535 separated by dots");
    };
    LauncherVersion version;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        // find gives npos when no dot is left, and min turns that into the text's end, so the last
        // piece runs to the end; an empty text, "1..2" or "1." each yields an empty piece, which
        // is refused.
        auto end = std::min(text.find('.', start), text.size());
        std::string_view number = text.substr(start, end - start);
        // Digits alone: from_chars would also take a sign.
        bool digits = !number.empty() && std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
        // A fifth piece arrives with count equal to the array's size and is refused; "01" is
        // refused for its leading zero, but "0" alone is taken.
        if (!digits || (number.size() > 1 && number.front() == '0') || count == version.numbers_.size()) {
            return refused();
        }
        // Reading into a uint16_t makes 65536 and above report out of range, which is refused.
        auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), version.numbers_[count]);
        if (error != std::errc() || rest != number.data() + number.size()) return refused();
        ++count;
        if (end == text.size()) return version;
        start = end + 1;
    }
}

}  // namespace velmor::update
