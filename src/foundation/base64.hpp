#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// Standard Base64 with "=" padding and no line breaks.
[[nodiscard]] inline std::string to_base64(std::span<const std::byte> bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        unsigned group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < count ? std::to_integer<unsigned>(bytes[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text += i <= count ? digits[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return text;
}

// The bytes of standard Base64 text with its "=" padding, or nothing when the
// text is anything else: no white space, no line breaks, no URL-safe digits,
// and no stray bits in the last digit, so that each byte string has exactly one
// accepted text.
[[nodiscard]] inline std::optional<std::vector<std::byte>> from_base64(std::string_view text) {
    auto value_of = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        bool last = at + 4 == text.size();
        std::size_t digits = last ? 4 - padding : 4;
        unsigned group = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            int value = i < digits ? value_of(text[at + i]) : 0;
            if (value < 0) return std::nullopt;
            group = (group << 6) | static_cast<unsigned>(value);
        }
        if (last && padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
        if (last && padding == 1 && (group & 0xFF) != 0) return std::nullopt;
        for (std::size_t i = 0; i < digits - 1; ++i) bytes.push_back(std::byte((group >> (16 - 8 * i)) & 0xFF));
    }
    return bytes;
}

}  // namespace velmor
