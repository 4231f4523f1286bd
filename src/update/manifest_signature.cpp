/*
 * Reads release keys and manifest signatures from Base64 into fixed-size byte arrays, and checks a
 * manifest against a list of keys. verify_manifest_signature decodes the signature once, then
 * decodes each key and hands it to the platform check, succeeding at the first key that reports
 * the signature valid.
 */
#include "update/manifest_signature.hpp"

#include <algorithm>

#include "foundation/base64.hpp"
#include "foundation/text.hpp"

namespace velmor::update {
namespace {

template <std::size_t Size>
std::optional<std::array<std::byte, Size>> fixed_size_base64(std::string_view text) {
    // A text that does not decode and one that decodes to a length other than Size both give
    // nullopt.
    auto bytes = from_base64(text);
    if (!bytes || bytes->size() != Size) return std::nullopt;
    std::array<std::byte, Size> fixed{};
    std::ranges::copy(*bytes, fixed.begin());
    return fixed;
}

}  // namespace

std::expected<ReleasePublicKey, std::string> read_release_public_key(std::string_view text) {
    auto key = fixed_size_base64<platform::release_public_key_size>(text);
    // Only the uncompressed form, which starts with 0x04, is taken.
    if (!key || (*key)[0] != std::byte{0x04}) return std::unexpected("not Base64 of an uncompressed P-256 point");
    return *key;
}

std::expected<ManifestSignature, std::string> read_manifest_signature(std::string_view text) {
    // White space around the file's text is cut off before decoding.
    auto signature = fixed_size_base64<platform::release_signature_size>(trim_white_space(text));
    if (!signature) return std::unexpected("the signature is not Base64 of a 64-byte P-256 signature");
    return *signature;
}

std::expected<void, std::string> verify_manifest_signature(std::string_view manifest, std::string_view signature_text,
                                                           std::span<const std::string> public_keys) {
    auto signature = read_manifest_signature(signature_text);
    if (!signature) return std::unexpected(signature.error());
    // Every key is tried: one that cannot be used must not stop another from verifying.
    std::string unusable;
    for (std::size_t index = 0; index < public_keys.size(); ++index) {
        auto key = read_release_public_key(public_keys[index]);
        // A key that does not read is put in the same error form as a check that could not run, so
        // both are reported the same way below.
        auto check = key ? platform::check_release_signature(*key, manifest, *signature)
                         : std::expected<platform::SignatureCheck, std::string>(std::unexpect, key.error());
        if (check && *check == platform::SignatureCheck::Valid) return {};
        // Only the first such error is kept, with keys numbered from 1; a check that ran and found
        // the signature not valid adds nothing to the message.
        if (!check && unusable.empty()) unusable = "release key " + std::to_string(index + 1) + " is " + check.error();
    }
    // With no keys at all the loop does not run, and the plain refusal below is given.
    if (!unusable.empty()) return std::unexpected("no trusted release key signed it (" + unusable + ")");
    return std::unexpected("no trusted release key signed it");
}

}  // namespace velmor::update
