/*
 * Checks that release text is well-formed UTF-8, and fetches the changelog a publish command
 * gives. first_non_utf8_byte walks the text one sequence at a time. It takes the sequence length
 * from the lead byte and checks the allowed range of each byte that follows. check_utf8_text turns
 * the first bad offset into a message naming the origin and that byte in hex. read_changelog picks
 * the file or the inline text, trims a file's trailing line breaks and then runs that check.
 */
#include "changelog.hpp"

#include <cstdint>

#include "platform/file_io.hpp"
#include "platform/http_client.hpp"

namespace velmor::release {
namespace {

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<std::size_t> first_non_utf8_byte(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
        std::uint8_t lead = byte(at);
        // Lead bytes 0x80 to 0xC1 and from 0xF5 up start no sequence, and 0xC0 and 0xC1 could only
        // begin overlong two-byte forms.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // This is checked before any continuation byte is read, so a sequence cut off by the end
        // of the text is refused instead of being read past its end.
        if (length == 0 || at + length > text.size()) return at;
        // The second byte's range depends on the lead; the rest are 0x80 to 0xBF.
        std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        // For example, ED A0 80 would encode a surrogate: the lead 0xED caps the second byte at
        // 0x9F, A0 is above that cap, and the offset of ED is returned.
        std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (length > 1 && (byte(at + 1) < low || byte(at + 1) > high)) return at;
        for (std::size_t next = 2; next < length; ++next) {
            if (byte(at + next) < 0x80 || byte(at + next) > 0xBF) return at;
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> check_utf8_text(std::string_view text, std::string_view origin) {
    if (auto bad = first_non_utf8_byte(text)) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // A bad byte 0xE9 at offset 4 gives "(at byte 4, 0xE9)": the high nibble and the low
        // nibble each pick one digit.
        auto value = static_cast<std::uint8_t>(text[*bad]);
        return std::unexpected(std::string(origin) + " is not UTF-8 text (at byte " + std::to_string(*bad) + ", 0x" +
                               digits[value >> 4] + digits[value & 15] + "); save it as UTF-8");
    }
    return {};
}

std::expected<std::optional<std::string>, std::string> read_changelog(const PublishCommand& command) {
    std::string text;
    std::string origin = "the changelog";
    // A file is looked at before inline text; the command parser refuses both together.
    if (command.changelog_file) {
        origin = "the changelog file " + command.changelog_file->string();
        // A changelog never comes near this: the whole manifest must stay below what a launcher reads.
        auto read = platform::read_regular_file(*command.changelog_file, platform::http::whole_body_limit);
        if (!read) {
            return std::unexpected(read.error() == platform::ReadFailure::Missing
                                       ? "no changelog file at " + command.changelog_file->string()
                                       : "could not read " + origin + " (a regular file of at most " +
                                             std::to_string(platform::http::whole_body_limit) + " bytes)");
        }
        // Trailing CR and LF characters are stripped next, so "Fixes\r\n" becomes "Fixes". Text
        // given inline is kept as it is.
        text = std::move(*read);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    } else if (command.changelog) {
        text = *command.changelog;
    } else {
        // When neither is given there is no changelog, which is not an error.
        return std::nullopt;
    }
    if (auto utf8 = check_utf8_text(text, origin); !utf8) return std::unexpected(utf8.error());
    return text;
}

}  // namespace velmor::release
