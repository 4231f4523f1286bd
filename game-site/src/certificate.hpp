#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace velmor::site {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// A self-signed certificate for "localhost" and 127.0.0.1, made fresh at
// every start so that no key ever lives in the repository.
struct SelfSignedCertificate {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
    std::unique_ptr<X509, CertificateDeleter> certificate;
};

[[nodiscard]] std::expected<SelfSignedCertificate, std::string> make_self_signed_certificate();

// Writes the certificate as PEM, for clients that are to trust it.
[[nodiscard]] std::expected<void, std::string> write_certificate(const X509& certificate,
                                                                 const std::filesystem::path& file);

}  // namespace velmor::site
