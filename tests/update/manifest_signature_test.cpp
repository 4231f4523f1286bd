// Fixed test vectors: the signature was made by the openssl tool
// (`openssl dgst -sha256 -sign`), not by velmor-release, and rewritten from
// DER into r || s, so they check the launcher against another implementation
// and need no network.

#include "update/manifest_signature.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/base64.hpp"

namespace velmor::update {
namespace {

// The exact bytes the fixed signature covers; adding one blank to them already fails verification,
// as a case below checks.
const std::string message = "{\n  \"releaseSerial\": 1\n}";
const std::string signing_key =
    "BBa0nR7rlSCqZ8jb9kZW8fDA1FO0kbJHnuAfjQTiCNRd49x/cSLbgsZ6QBSr5xKZ97PEErPFz+XfcgJkSG8zyao=";
const std::string other_key =
    "BCN93hxtXdk7i3wmlYtRQGXBrjsx2AjeZCVbi65lU0cJUVxKCxePkR2yG+g9lLiFyncXeVr7gXLHpiLCBG1rlkY=";
const std::string signature =
    "XNsjt1t2BkNGpnr00Yn/daMSn8Aj2IA59MDldGE+d6EaLhaj95NxBcm24Mgg7rjUKqge/BKn0HoR1HqKSqW6Rw==";

// Swaps the two 32-byte halves of the 64-byte r || s signature. Rotating by 32 moves the second
// half to the front, giving s || r. The length stays 64 bytes, so only the verification itself can
// reject it.
std::string with_r_and_s_swapped(const std::string& text) {
    auto bytes = from_base64(text).value();
    std::ranges::rotate(bytes, bytes.begin() + 32);
    return to_base64(bytes);
}

// Flips the lowest bit of the key's last byte, which changes the decoded value by exactly one. The
// expected outcome is that such a point is rejected as not on P-256.
std::string one_off_y(const std::string& key) {
    auto bytes = from_base64(key).value();
    bytes.back() = static_cast<std::byte>(std::to_integer<unsigned>(bytes.back()) ^ 1U);
    return to_base64(bytes);
}

TEST(ManifestSignature, AcceptsOnlyTheExactBytesSignedByOneOfTheKeys) {
    struct Case {
        const char* name;
        std::string manifest;
        std::string signature;
        std::vector<std::string> keys;
        std::string outcome;  // "signed" or the reason
    };
    // The reason given when no key verifies. When a key cannot be used, the number of the first
    // such key (counting from 1) is added in parentheses.
    const std::string not_signed = "no trusted release key signed it";
    // 86 'A's plus "==" make 88 Base64 characters, the length that decodes to 64 bytes, so this
    // case passes the length check and reaches verification.
    const std::string zero_signature(86, 'A');
    const std::string off_curve = "BA" + std::string(85, 'A') + "=";
    // The cut-short signature keeps 84 characters, which decode to 63 bytes, so it fails on length
    // before any key is tried. In the last case, key 1 is usable but does not verify, key 2 is not
    // Base64 and key 3 is off the curve; only key 2 is named.
    const Case cases[] = {
        {"the signed bytes", message, signature, {signing_key}, "signed"},
        {"the signature file's line break and blanks", message, " " + signature + "\r\n", {signing_key}, "signed"},
        {"the second of two keys", message, signature, {other_key, signing_key}, "signed"},
        {"one more blank in the manifest", message + " ", signature, {signing_key}, not_signed},
        {"another key alone", message, signature, {other_key}, not_signed},
        {"r and s swapped", message, with_r_and_s_swapped(signature), {signing_key}, not_signed},
        {"a signature cut short",
         message,
         signature.substr(0, 84),
         {signing_key},
         "the signature is not Base64 of a 64-byte P-256 signature"},
        {"r and s zero", message, zero_signature + "==", {signing_key}, not_signed},
        {"no keys", message, signature, {}, not_signed},
        {"a key off the curve",
         message,
         signature,
         {off_curve},
         "no trusted release key signed it (release key 1 is not a public key on P-256)"},
        {"a key whose Y is one off",
         message,
         signature,
         {one_off_y(signing_key)},
         "no trusted release key signed it (release key 1 is not a public key on P-256)"},
        // A key that cannot be used stops no other key from verifying.
        {"a key off the curve before the signing key", message, signature, {off_curve, signing_key}, "signed"},
        {"a key that is no Base64 before the signing key", message, signature, {"c2lnbmVkIQ==", signing_key}, "signed"},
        {"the first of two unusable keys is named",
         message,
         signature,
         {other_key, "c2lnbmVkIQ==", off_curve},
         "no trusted release key signed it (release key 2 is not Base64 of an uncompressed P-256 point)"},
    };
    for (const auto& c : cases) {
        auto verified = verify_manifest_signature(c.manifest, c.signature, c.keys);
        // Success and failure fold into one string, so each case compares a single outcome.
        EXPECT_EQ(verified ? std::string("signed") : verified.error(), c.outcome) << c.name;
    }
}

}  // namespace
}  // namespace velmor::update
