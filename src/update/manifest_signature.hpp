#pragma once

// The studio's signature on the site's manifest: `manifest.json.sig` beside
// `manifest.json` holds Base64 of an ECDSA P-256 signature (r || s) over the
// manifest's exact bytes, and the launcher accepts the manifest only when one
// of the public keys it was built with made that signature.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/release_signature.hpp"

namespace velmor::update {

// Where the site serves the signature, beside "/manifest.json".
inline constexpr std::string_view manifest_signature_path = "/manifest.json.sig";

using ReleasePublicKey = std::array<std::byte, platform::release_public_key_size>;
using ManifestSignature = std::array<std::byte, platform::release_signature_size>;

// A public key in the form the build setting takes: Base64 of the uncompressed point.
[[nodiscard]] std::expected<ReleasePublicKey, std::string> read_release_public_key(std::string_view text);

// The signature file's text: Base64 of r || s, with white space allowed around it.
[[nodiscard]] std::expected<ManifestSignature, std::string> read_manifest_signature(std::string_view text);

// Succeeds when one of `public_keys` (each in the build setting's form) signed
// exactly `manifest`; otherwise gives the reason, naming the first key that
// could not be used at all.
[[nodiscard]] std::expected<void, std::string> verify_manifest_signature(std::string_view manifest,
                                                                         std::string_view signature_text,
                                                                         std::span<const std::string> public_keys);

}  // namespace velmor::update
