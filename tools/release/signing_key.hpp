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

struct MadeKey {
    // Base64 of the uncompressed point, the form VELMOR_RELEASE_KEYS takes.
    std::string public_key;
    // The standard public key file (PEM, SubjectPublicKeyInfo) beside the secret key.
    std::filesystem::path public_key_file;
};

// Where keygen puts the public key file of the secret key `file`: the same
// name with ".pub.pem" in place of its extension.
[[nodiscard]] std::filesystem::path public_key_file_of(const std::filesystem::path& file);

// Makes a new key pair and writes its secret half to `file` (mode 0600) and
// its public half to the public key file (mode 0644). Existing files are
// never replaced.
[[nodiscard]] std::expected<MadeKey, std::string> make_secret_key(const std::filesystem::path& file);

// The public key of a PEM public key file (SubjectPublicKeyInfo of a P-256
// key), in the build setting's form.
[[nodiscard]] std::expected<std::string, std::string> read_public_key_file(const std::filesystem::path& file);

class SigningKey {
public:
    // Warns on the standard error stream when other accounts may read the file.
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
