/*
 * Checks that base64 encoding reads back unchanged for each padding length, and that decoding
 * refuses every text but the single standard form.
 */
#include "foundation/base64.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

std::string text_of(const std::vector<std::byte>& bytes) {
    std::string text;
    for (auto byte : bytes) text += static_cast<char>(byte);
    return text;
}

std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Base64, ReadsBackWhatItWritesForEveryPaddingLength) {
    // Lengths 0 to 6 run through remainders 0, 1 and 2 of three, so the encodings end with no
    // padding, "==" and "=".
    for (std::string_view plain : {"", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\x00\x80"}) {
        auto decoded = from_base64(to_base64(bytes_of(plain)));
        ASSERT_TRUE(decoded) << to_base64(bytes_of(plain));
        EXPECT_EQ(text_of(*decoded), plain);
    }
    EXPECT_EQ(to_base64(bytes_of("foobar")), "Zm9vYmFy");
}

// Keys and signatures are compared as decoded bytes, so each is given by one text alone.
TEST(Base64, RefusesAnythingButTheOneStandardText) {
    // Each text breaks the form in one way. The two stray-bits cases set bits in the last digit
    // that no decoded byte uses, so they would map to the same bytes as the proper text.
    struct Case {
        const char* name;
        std::string_view text;
    } cases[] = {
        {"length not a multiple of four", "Zm9"},  {"a line break", "Zm9v\nYmFy"},
        {"surrounding blanks", " Zm9v"},           {"URL-safe digits", "-_-_"},
        {"padding in the middle", "Zg==Zm9v"},     {"three padding signs", "Z==="},
        {"stray bits before the padding", "Zh=="}, {"stray bits before one padding sign", "Zm9="},
    };
    for (const auto& c : cases) EXPECT_EQ(from_base64(c.text), std::nullopt) << c.name;
}

}  // namespace
}  // namespace velmor
