#include "platform/windows/p256_point.hpp"

#include <array>
#include <cstdint>

namespace velmor::platform::windows {
namespace {

// A number below 2^256 as eight 32-bit limbs, least significant first. Speed
// does not matter here (one check per key), so the arithmetic is the plainest.
using Number = std::array<std::uint32_t, 8>;

constexpr Number prime = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000,
                          0x00000000, 0x00000000, 0x00000001, 0xFFFFFFFF};
constexpr Number curve_b = {0x27D2604B, 0x3BCE3C3E, 0xCC53B0F6, 0x651D06B0,
                            0x769886BC, 0xB3EBBD55, 0xAA3A93E7, 0x5AC635D8};

Number from_big_endian(std::span<const std::byte, 32> bytes) {
    Number number{};
    for (std::size_t index = 0; index < 32; ++index) {
        number[7 - index / 4] |= static_cast<std::uint32_t>(bytes[index]) << (8 * (3 - index % 4));
    }
    return number;
}

bool below_prime(const Number& value) {
    for (std::size_t limb = 8; limb-- > 0;) {
        if (value[limb] != prime[limb]) return value[limb] < prime[limb];
    }
    return false;
}

// value - prime, for prime <= value (plus `carry` * 2^256) < 2 * prime.
Number minus_prime(const Number& value) {
    Number difference{};
    std::int64_t borrow = 0;
    for (std::size_t limb = 0; limb < 8; ++limb) {
        std::int64_t digit = std::int64_t{value[limb]} - prime[limb] - borrow;
        borrow = digit < 0 ? 1 : 0;
        difference[limb] = static_cast<std::uint32_t>(digit);
    }
    return difference;
}

// Reduces a product of 16 limbs bit by bit, from the top: remainder = 2 *
// remainder + bit, less the prime when that reaches it.
Number reduce(const std::array<std::uint32_t, 16>& wide) {
    Number remainder{};
    for (std::size_t bit = 512; bit-- > 0;) {
        std::uint32_t carry = remainder[7] >> 31;
        for (std::size_t limb = 8; limb-- > 1;) remainder[limb] = (remainder[limb] << 1) | (remainder[limb - 1] >> 31);
        remainder[0] = (remainder[0] << 1) | ((wide[bit / 32] >> (bit % 32)) & 1);
        if (carry != 0 || !below_prime(remainder)) remainder = minus_prime(remainder);
    }
    return remainder;
}

Number multiply(const Number& a, const Number& b) {
    std::array<std::uint32_t, 16> product{};
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            std::uint64_t sum = std::uint64_t{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        product[i + 8] = static_cast<std::uint32_t>(carry);
    }
    return reduce(product);
}

Number add(const Number& a, const Number& b) {
    Number sum{};
    std::uint64_t carry = 0;
    for (std::size_t limb = 0; limb < 8; ++limb) {
        std::uint64_t digit = std::uint64_t{a[limb]} + b[limb] + carry;
        sum[limb] = static_cast<std::uint32_t>(digit);
        carry = digit >> 32;
    }
    return carry != 0 || !below_prime(sum) ? minus_prime(sum) : sum;
}

}  // namespace

bool is_on_p256(std::span<const std::byte, 32> x_bytes, std::span<const std::byte, 32> y_bytes) {
    Number x = from_big_endian(x_bytes);
    Number y = from_big_endian(y_bytes);
    if (!below_prime(x) || !below_prime(y)) return false;
    // y^2 = x^3 - 3x + b, checked as y^2 + 3x = x^3 + b so that nothing is subtracted.
    Number three_x = add(add(x, x), x);
    return add(multiply(y, y), three_x) == add(multiply(multiply(x, x), x), curve_b);
}

}  // namespace velmor::platform::windows
