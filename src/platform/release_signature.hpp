#pragma once

// Checks the studio's signature on a release: ECDSA over the curve P-256 with
// SHA-256, which both OpenSSL and Windows' CNG offer (CNG has no Ed25519).
// Keys and signatures travel in the raw forms that CNG imports directly.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velmor::platform {

// The public key as an uncompressed point: the byte 0x04, then X and Y, 32 bytes each.
inline constexpr std::size_t release_public_key_size = 65;
// The signature as r then s, 32 bytes each, big-endian.
inline constexpr std::size_t release_signature_size = 64;

enum class SignatureCheck { Valid, Invalid };

// Whether `signature` signs exactly the bytes of `message` under `public_key`.
// Fails, with a description, when the key is no point on P-256 or the system's
// cryptography cannot run; a signature that does not match is Invalid.
[[nodiscard]] std::expected<SignatureCheck, std::string> check_release_signature(
    std::span<const std::byte, release_public_key_size> public_key, std::string_view message,
    std::span<const std::byte, release_signature_size> signature);

}  // namespace velmor::platform
