#include "certificate.hpp"

#include <cstdio>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace velmor::site {
namespace {

constexpr long valid_seconds = 365L * 24 * 60 * 60;

// Takes only the oldest error queued by OpenSSL; a reason longer than 255 characters is cut short.
std::string openssl_error(std::string_view what) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::string(what) + ": " + text;
}

// The certificate stands as both issuer and subject, which "hash" for the subject key identifier
// needs, since it reads the certificate's public key. So this must run after the key is set.
bool add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return false;
    // X509_add_ext stores its own copy, so the extension made here is freed whether or not the add
    // worked.
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

}  // namespace

std::expected<SelfSignedCertificate, std::string> make_self_signed_certificate() {
    SelfSignedCertificate made;
    made.key.reset(EVP_EC_gen("P-256"));
    if (!made.key) return std::unexpected(openssl_error("could not make a key"));
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    if (certificate == nullptr) return std::unexpected(openssl_error("could not make a certificate"));

    X509_NAME* name = X509_get_subject_name(certificate);
    // Version value 2 means X.509 v3. The && chain stops at the first failing step. notBefore lies
    // an hour back, so a client clock up to an hour behind still accepts it. The issuer is the
    // subject's own name. Signing comes last, because any later change would void the signature.
    bool built = X509_set_version(certificate, 2) == 1 &&
                 ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1 &&
                 X509_gmtime_adj(X509_getm_notBefore(certificate), -60 * 60) != nullptr &&
                 X509_gmtime_adj(X509_getm_notAfter(certificate), valid_seconds) != nullptr &&
                 X509_set_pubkey(certificate, made.key.get()) == 1 &&
                 X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                            reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) == 1 &&
                 X509_set_issuer_name(certificate, name) == 1 &&
                 add_extension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
                 add_extension(certificate, NID_subject_key_identifier, "hash") &&
                 add_extension(certificate, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
                 add_extension(certificate, NID_ext_key_usage, "serverAuth") &&
                 X509_sign(certificate, made.key.get(), EVP_sha256()) > 0;
    if (!built) return std::unexpected(openssl_error("could not build the certificate"));
    return made;
}

std::expected<void, std::string> write_certificate(const X509& certificate, const std::filesystem::path& file) {
    // Both the write and the close are checked, so a failed flush at close is reported too.
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return std::unexpected("could not write " + file.string());
    bool written = PEM_write_X509(out, &certificate) == 1;
    bool closed = std::fclose(out) == 0;
    if (!written || !closed) return std::unexpected("could not write " + file.string());
    return {};
}

}  // namespace velmor::site
