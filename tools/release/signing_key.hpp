#pragma once

// The studio's secret signing key: ECDSA over P-256, kept as an unencrypted
// PKCS #8 PEM file that only its owner may read. It signs the manifest; the
// launcher holds the matching public key from its build setting.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace velmor::release {

// Makes a new key pair and writes its secret half to `file` (mode 0600). An
// existing file is never replaced. Gives the public key in the build setting's form.
[[nodiscard]] std::expected<std::string, std::string> make_secret_key(const std::filesystem::path& file);

class SigningKey {
public:
    [[nodiscard]] static std::expected<SigningKey, std::string> load(const std::filesystem::path& file);

    // Base64 of the uncompressed point, the form VELMOR_RELEASE_KEYS takes.
    [[nodiscard]] std::expected<std::string, std::string> public_key() const;
    // Base64 of r || s over the exact bytes of `message`.
    [[nodiscard]] std::expected<std::string, std::string> sign(std::string_view message) const;

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    explicit SigningKey(EVP_PKEY* key) : key_(key) {}
    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
};

}  // namespace velmor::release
