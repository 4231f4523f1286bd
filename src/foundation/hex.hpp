#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace velmor {

// Two lower-case hexadecimal digits per byte.
[[nodiscard]] inline std::string to_hex(std::span<const std::byte> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        auto value = std::to_integer<unsigned>(byte);
        text += digits[value >> 4];
        text += digits[value & 0xF];
    }
    return text;
}

}  // namespace velmor
