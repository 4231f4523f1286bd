/*
 * Hashes text piece by piece with OpenSSL: the constructor prepares a SHA-256 context, update
 * feeds pieces in order, and hex_digest finishes the context and returns the digest as hex.
 */
#include "platform/sha256.hpp"

#include <array>
#include <span>
#include <new>
#include <stdexcept>

#include <openssl/evp.h>

#include "foundation/hex.hpp"

namespace velmor::platform {

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (state_->context == nullptr) throw std::bad_alloc();
    if (EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view piece) {
    EVP_DigestUpdate(state_->context, piece.data(), piece.size());
}

std::string Sha256::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Finishing ends the context; length comes back as 32 for SHA-256, so only those bytes are
    // converted.
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);

    return to_hex(std::as_bytes(std::span(digest.data(), length)));
}

}  // namespace velmor::platform
