/*
 * Verifies a release signature with OpenSSL. check_release_signature imports the 65-byte
 * uncompressed point as a P-256 public key and confirms the point is on the curve. It then
 * rewrites the raw 64-byte r || s signature into DER and runs a SHA-256 digest verification over
 * the message. Each OpenSSL object is held by a unique_ptr whose deleter calls the matching free
 * function, so early returns release it. A bad key or a failing library call gives a description;
 * a mismatch gives Invalid.
 */
#include "platform/release_signature.hpp"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace velmor::platform {
namespace {

// Turns an OpenSSL free function into a deleter type, so each unique_ptr alias below carries its
// own release function.
template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using SignaturePtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;

// Takes the oldest queued OpenSSL error, then clears the queue so a stale error is not reported by
// a later failure.
std::string openssl_error(std::string_view what) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return std::string(what) + ": " + text;
}

const unsigned char* bytes_of(std::span<const std::byte> bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

std::expected<KeyPtr, std::string> import_public_key(std::span<const std::byte, release_public_key_size> point) {
    // A writable array because the parameter takes a char pointer; a size of 0 lets OpenSSL
    // measure the string itself.
    char group[] = "P-256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::byte*>(point.data()), point.size()),
        OSSL_PARAM_construct_end(),
    };
    KeyContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        // Errors from any import step are cleared and reported as one message, so a malformed key
        // reads the same whichever step rejected it.
        ERR_clear_error();
        return std::unexpected("not a public key on P-256");
    }
    // Owned from here, so the key is freed if the curve check below fails.
    KeyPtr owned(key);
    // Importing does not check that the point lies on the curve; this does.
    KeyContextPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) {
        ERR_clear_error();
        return std::unexpected("not a public key on P-256");
    }
    return owned;
}

// OpenSSL reads ECDSA signatures in DER; CNG's raw r || s is rewritten into it.
std::expected<std::string, std::string> der_signature(std::span<const std::byte, release_signature_size> raw) {
    SignaturePtr signature(ECDSA_SIG_new());
    // The first 32 bytes are r and the last 32 are s, each big-endian.
    BIGNUM* r = BN_bin2bn(bytes_of(raw.first<32>()), 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes_of(raw.last<32>()), 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only on success, so every failure frees them here;
    // BN_free does nothing with null.
    if (!signature || r == nullptr || s == nullptr || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return std::unexpected(openssl_error("could not read the signature"));
    }
    // A null output pointer makes this call return only the DER length, which sizes the buffer;
    // the second call writes into it.
    int length = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (length <= 0) return std::unexpected(openssl_error("could not read the signature"));
    std::string der(static_cast<std::size_t>(length), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(signature.get(), &out);
    return der;
}

}  // namespace

std::expected<SignatureCheck, std::string> check_release_signature(
    std::span<const std::byte, release_public_key_size> public_key, std::string_view message,
    std::span<const std::byte, release_signature_size> signature) {
    auto key = import_public_key(public_key);
    if (!key) return std::unexpected(key.error());
    auto der = der_signature(signature);
    if (!der) return std::unexpected(der.error());

    DigestContextPtr context(EVP_MD_CTX_new());
    // Binds the key and SHA-256; EVP_DigestVerify then hashes the whole message and checks the
    // signature in one call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1) {
        return std::unexpected(openssl_error("could not check the signature"));
    }
    int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der->data()), der->size(),
                                    reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // Clears whatever a failed verification queued, so it cannot surface in a later openssl_error.
    ERR_clear_error();
    // 0 is a signature that does not match; below 0 one that is malformed, which
    // for a well-formed r || s means r or s out of range: neither signs anything.
    return verified == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

}  // namespace velmor::platform
