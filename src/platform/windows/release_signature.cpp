/*
 * Checks an ECDSA P-256 signature over a message with CNG. An ECDSA provider is opened, the public
 * key is checked to lie on the curve and imported into it, the message is hashed with SHA-256 in a
 * provider of its own, and only then is the signature verified against that digest. Any failure to
 * set these up returns an error text, while a signature that does not verify yields Invalid. Owned
 * wrappers hold each handle, so every early return frees what was opened.
 */
#include "platform/release_signature.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include <windows.h>
#include <bcrypt.h>

#include "platform/windows/owned_handle.hpp"
#include "platform/windows/p256_point.hpp"

namespace velmor::platform {
namespace {

// Handle kinds for Owned: each takes null as none and names the CNG call that frees that kind of
// handle.
struct AlgorithmKind {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle invalid() { return nullptr; }
    static void close(Handle handle) { ::BCryptCloseAlgorithmProvider(handle, 0); }
};
struct KeyKind {
    using Handle = BCRYPT_KEY_HANDLE;
    static Handle invalid() { return nullptr; }
    static void close(Handle handle) { ::BCryptDestroyKey(handle); }
};
struct HashKind {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle invalid() { return nullptr; }
    static void close(Handle handle) { ::BCryptDestroyHash(handle); }
};
using OwnedAlgorithm = windows::Owned<AlgorithmKind>;
using OwnedKey = windows::Owned<KeyKind>;
using OwnedHash = windows::Owned<HashKind>;

// The suffix is at most 20 characters, eight hex digits included, so it fits the 32-byte buffer.
std::string cng_error(std::string_view what, NTSTATUS status) {
    char text[32];
    std::snprintf(text, sizeof text, " (status 0x%08lX)", static_cast<unsigned long>(status));
    return std::string(what) + text;
}

std::expected<OwnedAlgorithm, std::string> open_provider(const wchar_t* algorithm) {
    BCRYPT_ALG_HANDLE opened = nullptr;
    NTSTATUS status = ::BCryptOpenAlgorithmProvider(&opened, algorithm, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(cng_error("could not check the signature", status));
    return OwnedAlgorithm(opened);
}

// Each step runs only while the one before succeeded, so the status reported is that of the first
// step to fail.
std::expected<std::array<UCHAR, 32>, std::string> sha256_of(std::string_view message) {
    auto provider = open_provider(BCRYPT_SHA256_ALGORITHM);
    if (!provider) return std::unexpected(provider.error());
    BCRYPT_HASH_HANDLE created = nullptr;
    NTSTATUS status = ::BCryptCreateHash(provider->get(), &created, nullptr, 0, nullptr, 0, 0);
    // The hash is owned only when creation worked, so a failed creation leaves nothing to free.
    OwnedHash hash(BCRYPT_SUCCESS(status) ? created : nullptr);
    std::array<UCHAR, 32> digest{};
    // The manifest is small: one piece of at most 4 GiB is enough.
    if (BCRYPT_SUCCESS(status) && message.size() > 0xFFFFFFFFU) status = STATUS_INVALID_PARAMETER;
    if (BCRYPT_SUCCESS(status)) {
        status = ::BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                  static_cast<ULONG>(message.size()), 0);
    }
    // SHA-256 gives 32 bytes, exactly the digest array's size.
    if (BCRYPT_SUCCESS(status)) status = ::BCryptFinishHash(hash.get(), digest.data(), digest.size(), 0);
    if (!BCRYPT_SUCCESS(status)) return std::unexpected(cng_error("could not check the signature", status));
    return digest;
}

// CNG's public key blob: its header, then X and Y without the leading 0x04.
std::expected<OwnedKey, std::string> import_public_key(BCRYPT_ALG_HANDLE provider,
                                                       std::span<const std::byte, release_public_key_size> point) {
    // Byte 0 marks the form of the point; bytes 1 to 32 are X and 33 to 64 are Y.
    auto x = point.subspan<1, 32>();
    auto y = point.subspan<33, 32>();
    if (point[0] != std::byte{0x04} || !windows::is_on_p256(x, y)) {
        return std::unexpected("not a public key on P-256");
    }
    // The header's 32 tells CNG the length of each coordinate, and X then Y follow it as 64 bytes.
    std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, point.data() + 1, 64);
    BCRYPT_KEY_HANDLE key = nullptr;
    NTSTATUS status = ::BCryptImportKeyPair(provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                                            static_cast<ULONG>(blob.size()), 0);
    // A failed import is reported with the same text as a point off the curve.
    if (!BCRYPT_SUCCESS(status)) return std::unexpected("not a public key on P-256");
    return OwnedKey(key);
}

}  // namespace

std::expected<SignatureCheck, std::string> check_release_signature(
    std::span<const std::byte, release_public_key_size> public_key, std::string_view message,
    std::span<const std::byte, release_signature_size> signature) {
    // Key import comes before hashing, so a bad key is refused without reading the message.
    auto provider = open_provider(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!provider) return std::unexpected(provider.error());
    auto key = import_public_key(provider->get(), public_key);
    if (!key) return std::unexpected(key.error());
    auto digest = sha256_of(message);
    if (!digest) return std::unexpected(digest.error());

    // CNG takes the signature as raw r || s, the form it travels in.
    std::array<UCHAR, release_signature_size> raw{};
    std::memcpy(raw.data(), signature.data(), raw.size());
    NTSTATUS status =
        ::BCryptVerifySignature(key->get(), nullptr, digest->data(), digest->size(), raw.data(), raw.size(), 0);
    // Anything but success, a mismatch or r or s out of range alike, signs nothing.
    return BCRYPT_SUCCESS(status) ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

}  // namespace velmor::platform
