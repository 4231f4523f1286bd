/*
 * Computes SHA-256 through the Windows CNG API and returns the digest as hex text. One algorithm
 * provider is opened on first use and shared by the whole process. Each Sha256 owns its own hash
 * object in State, which is destroyed along with it. Callers feed text through update as often as
 * needed, then call hex_digest to finish the hash.
 */
#include "platform/sha256.hpp"

#include <array>
#include <span>
#include <stdexcept>

#include <windows.h>
#include <bcrypt.h>

#include "foundation/hex.hpp"

namespace velmor::platform {

// The system's provider, opened once: opening it is the costly part.
struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
    }
};

namespace {

BCRYPT_ALG_HANDLE sha256_provider() {
    // A function-local static is initialised once, even across threads. A failed open stays null
    // for the process's life, so every later constructor throws.
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            return static_cast<BCRYPT_ALG_HANDLE>(nullptr);
        }
        return opened;
    }();
    return provider;
}

}  // namespace

// If this throws, state_ is already built and frees any hash handle.
Sha256::Sha256() : state_(std::make_unique<State>()) {
    BCRYPT_ALG_HANDLE provider = sha256_provider();
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view piece) {
    // BCryptHashData takes at most 4 GiB at a time.
    while (!piece.empty()) {
        // Chunks of 1 GiB keep each size within a ULONG. A 3 GiB piece, for example, takes three
        // calls.
        auto size = static_cast<ULONG>(std::min<std::size_t>(piece.size(), 1U << 30));
        ::BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())), size, 0);
        piece.remove_prefix(size);
    }
}

std::string Sha256::hex_digest() {
    std::array<unsigned char, 32> digest{};
    ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    return to_hex(std::as_bytes(std::span(digest)));
}

}  // namespace velmor::platform
