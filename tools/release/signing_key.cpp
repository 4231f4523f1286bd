/*
 * Makes, loads and uses the P-256 signing key through OpenSSL. make_secret_key generates a key and
 * writes its secret and public PEM files as new files. SigningKey::load reads the secret PEM back
 * and checks that it is a P-256 EC key. public_key and sign then give the Base64 forms that the
 * launcher reads. The helpers share OpenSSL's thread error queue, and openssl_error and
 * is_p256_key both clear it, so a later message never reports an error left over from an earlier
 * call.
 */
#include "signing_key.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "foundation/base64.hpp"
#include "platform/file_io.hpp"
#include "platform/release_signature.hpp"

namespace velmor::release {
namespace {

// Takes the earliest queued OpenSSL error for the message and then clears the rest of the queue.
std::string openssl_error(std::string_view what) {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return std::string(what) + ": " + text;
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Reads the public point in its encoded octet form. It passes only if its length is exactly
// release_public_key_size and its first byte is 0x04, the SEC 1 prefix of an uncompressed point; a
// compressed point fails here.
std::expected<std::string, std::string> public_key_of(EVP_PKEY* key) {
    std::array<std::byte, platform::release_public_key_size> point{};
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char*>(point.data()),
                                        point.size(), &length) != 1 ||
        length != point.size() || point[0] != std::byte{0x04}) {
        return std::unexpected(openssl_error("could not read the public key"));
    }
    return to_base64(point);
}

enum class KeyHalf { Secret, Public };

std::string already_there(const std::filesystem::path& file, KeyHalf half) {
    return file.string() + " already exists: a " + (half == KeyHalf::Secret ? "secret key" : "public key file") +
           " is never overwritten";
}

std::string pem_of(EVP_PKEY* key, KeyHalf half) {
    std::unique_ptr<BIO, BioDeleter> memory(BIO_new(BIO_s_mem()));
    // A failed BIO allocation counts as a failed write. The public half is written as
    // SubjectPublicKeyInfo, and the secret half with no cipher, so it is unencrypted.
    int written = !memory ? 0
                  : half == KeyHalf::Public
                      ? PEM_write_bio_PUBKEY(memory.get(), key)
                      : PEM_write_bio_PrivateKey(memory.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    // An empty string signals failure, and make_secret_key tests for it.
    if (written != 1) return {};
    char* data = nullptr;
    long size = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

bool is_p256_key(EVP_PKEY* key) {
    char group[64] = {};
    // A null key, a non-EC key and an EC key on another curve all give false; "prime256v1" is
    // OpenSSL's name for P-256.
    bool p256 = key != nullptr && EVP_PKEY_is_a(key, "EC") &&
                EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1 &&
                std::string_view(group) == "prime256v1";
    // The queue is cleared in every case, because a failed parameter query leaves an entry on it.
    ERR_clear_error();
    return p256;
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& file, std::string_view bytes,
                                                KeyHalf half) {
    // O_EXCL makes creation fail if the file exists, even one made just before this call, so a key
    // file is never overwritten. The secret half is created owner-only (0600).
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, half == KeyHalf::Secret ? 0600 : 0644);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(already_there(file, half));
        return std::unexpected("could not create " + file.string() + ": " + std::strerror(errno));
    }
    int error = 0;
    // The loop continues after short writes and retries on EINTR; any other write error ends it.
    for (std::size_t written = 0; written < bytes.size() && error == 0;) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno != EINTR) error = errno;
        if (count > 0) written += static_cast<std::size_t>(count);
    }
    // fsync runs before close so the key is on disk before success is reported. A close error is
    // kept only if nothing failed earlier.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        return std::unexpected("could not write " + file.string() + ": " + std::strerror(error));
    }
    return {};
}

}  // namespace

std::filesystem::path public_key_file_of(const std::filesystem::path& file) {
    auto public_file = file;
    // Example: "release.pem" gives "release.pub.pem", and "key", which has no extension, gives
    // "key.pub.pem".
    public_file.replace_extension(".pub.pem");
    if (public_file == file) public_file += ".pub.pem";
    return public_file;
}

std::expected<MadeKey, std::string> make_secret_key(const std::filesystem::path& file) {
    // EVP_EC_gen with "P-256" makes a key on the curve that is_p256_key later requires.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    if (!key) return std::unexpected(openssl_error("could not make a key"));
    auto public_key = public_key_of(key.get());
    if (!public_key) return std::unexpected(public_key.error());
    std::string public_pem = pem_of(key.get(), KeyHalf::Public);
    std::string pem = pem_of(key.get(), KeyHalf::Secret);
    if (pem.empty() || public_pem.empty()) return std::unexpected(openssl_error("could not write the key"));
    // The public key file name is worked out before anything is written.
    MadeKey made{.public_key = std::move(*public_key), .public_key_file = public_key_file_of(file)};
    auto written = write_new_file(file, pem, KeyHalf::Secret);
    // The PEM copy of the secret key is wiped from memory right after the write, whether or not
    // the write worked.
    OPENSSL_cleanse(pem.data(), pem.size());
    if (!written) return std::unexpected(written.error());
    // A secret key is never left without its public file.
    if (auto written_public = write_new_file(made.public_key_file, public_pem, KeyHalf::Public); !written_public) {
        ::unlink(file.c_str());
        return std::unexpected(written_public.error());
    }
    return made;
}

std::expected<std::string, std::string> read_public_key_file(const std::filesystem::path& file) {
    auto pem = platform::read_regular_file(file);
    if (!pem) return std::unexpected("could not read the public key file " + file.string());
    // The PEM is parsed from an in-memory BIO over the file's bytes. A failed BIO gives a null
    // key, which is_p256_key refuses.
    std::unique_ptr<BIO, BioDeleter> memory(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        memory ? PEM_read_bio_PUBKEY(memory.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!is_p256_key(key.get())) {
        return std::unexpected(file.string() + " is not a P-256 public key file (PEM, SubjectPublicKeyInfo)");
    }
    return public_key_of(key.get());
}

std::expected<SigningKey, std::string> SigningKey::load(const std::filesystem::path& file) {
    auto pem = platform::read_regular_file(file);
    if (!pem) return std::unexpected("could not read the secret key " + file.string());
    std::unique_ptr<BIO, BioDeleter> memory(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    EVP_PKEY* key = memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, nullptr) : nullptr;
    // The file's text holds the unencrypted secret key, so it is wiped as soon as parsing is done.
    OPENSSL_cleanse(pem->data(), pem->size());
    ERR_clear_error();
    // The key is wrapped before the check, so a key that is refused below is still freed.
    SigningKey loaded(key);
    if (!is_p256_key(key)) {
        return std::unexpected(file.string() + " is not a P-256 secret key made by velmor-release keygen");
    }
    struct stat status {};
    // This is only a warning: a key readable by group or others still loads, and a failed stat
    // skips the warning.
    if (::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        char mode[8];
        // Example: a file with mode 0644 prints as "0644".
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        std::cerr << "velmor-release: warning: other accounts may read the secret key " << file.string() << " (mode "
                  << mode << "); make it its owner's alone: chmod 600 " << file.string() << std::endl;
    }
    return loaded;
}

std::expected<std::string, std::string> SigningKey::public_key() const {
    return public_key_of(key_.get());
}

std::expected<std::string, std::string> SigningKey::sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    // The first EVP_DigestSign call passes no buffer and only reports the largest signature
    // length, which sizes the buffer.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, bytes, message.size()) != 1) {
        return std::unexpected(openssl_error("could not sign"));
    }
    std::string der(length, '\0');
    // The second call writes the DER signature and sets length to its actual size, which can be
    // smaller than the first report.
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length, bytes, message.size()) !=
        1) {
        return std::unexpected(openssl_error("could not sign"));
    }
    // OpenSSL signs in DER; the launcher (and Windows' CNG) take raw r || s.
    const auto* in = reinterpret_cast<const unsigned char*>(der.data());
    // Only length bytes are decoded, the actual DER size, not the whole buffer.
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(length)), &ECDSA_SIG_free);
    std::array<std::byte, platform::release_signature_size> raw{};
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // BN_bn2binpad pads each value with leading zeros to 32 bytes, so a shorter r or s still fills
    // its half. r takes bytes 0 to 31 and s takes bytes 32 to 63.
    if (!signature || BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + 32, 32) != 32) {
        return std::unexpected(openssl_error("could not encode the signature"));
    }
    return to_base64(raw);
}

}  // namespace velmor::release
