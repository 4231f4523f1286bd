// The launcher manifest's reader. The signed texts were signed by the openssl
// tool (`openssl dgst -sha256 -sign`, rewritten from DER into r || s), not by
// velmor-release, so they check the reader against another implementation.

#include "update/launcher_release.hpp"
#include "update/launcher_release_trust.hpp"
#include "update/launcher_version.hpp"

#include <gtest/gtest.h>

#include "platform/sha256.hpp"
#include "support/file_test_support.hpp"

namespace velmor::update {
namespace {

// The one digest every release text in this file carries.
const std::string hash = "caee20ab47f8940f60034a9dadcd9de29c55f12fa2c4ca41451b8ca432f353cc";

// Builds the object form with size 31 and serial 5; more is pasted just before the closing brace,
// so it must begin with a comma.
std::string release_text(const std::string& version, const std::string& more = "") {
    return R"({"version": ")" + version + R"(", "size": 31, "hash": ")" + hash + R"(", "releaseSerial": 5)" + more +
           "}";
}

// Folds both outcomes into one string: a release is written back as JSON, an error gets the
// "error: " prefix, so each case needs one comparison.
std::string read_back(const std::string& text) {
    auto read = read_launcher_release(text);
    return read ? record::to_json(*read).dump() : "error: " + read.error();
}

TEST(LauncherRelease, ReadsByTheRecordRulesAndRefusesWhatNoDownloadCouldUse) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;  // the record as read, written again; or "error: " + the reader's text
    };
    // The written-back form: fixed key order, no spaces, a missing notes written as null, and keys
    // that name no field dropped.
    const std::string written =
        R"({"version":"1.4.0","size":31,"hash":")" + hash + R"(","notes":null,"releaseSerial":5})";
    // The tail shared by every version error; the message quotes the offending version just before
    // it.
    const std::string not_a_version = "\" is not one to four numbers from 0 to 65535 separated by dots";
    // Only the first four characters change case ("caee" becomes "CAEE"), so the digits are the
    // same and the case alone is refused.
    const std::string upper_case_hash = "CAEE" + hash.substr(4);
    const Case cases[] = {
        {"no notes, and keys that name no field", release_text("1.4.0", R"(, "channel": {"beta": [1]})"), written},
        {"notes kept", release_text("1.4.0", R"(, "notes": "Faster start")"),
         R"({"version":"1.4.0","size":31,"hash":")" + hash + R"(","notes":"Faster start","releaseSerial":5})"},
        {"array form", R"(["1.4.0", 31, ")" + hash + R"(", null, 5])", written},
        {"four numbers, the largest", release_text("65535.0.0.65535"),
         R"({"version":"65535.0.0.65535","size":31,"hash":")" + hash + R"(","notes":null,"releaseSerial":5})"},
        {"no serial", R"({"version": "1.4.0", "size": 31, "hash": ")" + hash + R"("})",
         "error: missing field `releaseSerial`"},
        {"the version twice", release_text("1.4.0", R"(, "version": "1.5.0")"), "error: duplicate field `version`"},
        {"a version that climbs out of the download folder", release_text("../1.4.0"),
         "error: the version \"../1.4.0" + not_a_version},
        {"a leading zero", release_text("1.04.0"), "error: the version \"1.04.0" + not_a_version},
        {"an empty number", release_text("1..0"), "error: the version \"1..0" + not_a_version},
        {"a trailing dot", release_text("1.4."), "error: the version \"1.4." + not_a_version},
        {"a sign", release_text("+1.4"), "error: the version \"+1.4" + not_a_version},
        {"five numbers", release_text("1.4.0.0.1"), "error: the version \"1.4.0.0.1" + not_a_version},
        {"a number beyond a version resource's", release_text("1.65536"),
         "error: the version \"1.65536" + not_a_version},
        {"a suffix", release_text("1.4.0-rc1"), "error: the version \"1.4.0-rc1" + not_a_version},
        {"an empty version", release_text(""), "error: the version \"" + not_a_version},
        {"an upper-case hash",
         R"({"version": "1.4.0", "size": 31, "hash": ")" + upper_case_hash + R"(", "releaseSerial": 5})",
         "error: the hash \"" + upper_case_hash + "\" is not 64 lower-case hexadecimal digits"},
        {"a hash cut short", R"({"version": "1.4.0", "size": 31, "hash": "caee", "releaseSerial": 5})",
         "error: the hash \"caee\" is not 64 lower-case hexadecimal digits"},
    };
    // The case name goes with each failure, so one broken case does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(read_back(c.text), c.written) << c.name;
}

TEST(LauncherRelease, VersionsCompareNumberByNumber) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    const Case cases[] = {
        {"1.4.0", "1.10.0"},  // not as text, where "1.10.0" sorts first
        {"1.4.0", "1.4.0.1"}, {"1.65535.65535.65535", "2"}, {"0", "0.0.0.1"}, {"9.9", "10"},
    };
    // value() throws when parsing fails, so every text in this test must be a valid version.
    auto version = [](const char* text) { return LauncherVersion::parse(text).value(); };
    for (const auto& c : cases) {
        EXPECT_LT(version(c.lower), version(c.higher)) << c.lower << " < " << c.higher;
        EXPECT_GT(version(c.higher), version(c.lower)) << c.higher << " > " << c.lower;
    }
    EXPECT_EQ(version("1.4"), version("1.4.0.0"));
    EXPECT_EQ(version("1.4.0"), version("1.4.0"));
}

// signing_key signed both texts below; other_key signed neither, so it can only cause refusals.
const std::string signing_key =
    "BK6V9tn6qfhHcpmnNn/L6/Y4ueH40REzMoviOvOVHxSRvUcMH1lwoQrQ+AMLQyT07Y0FCyjmNImnc0DlMB8cRwA=";
const std::string other_key =
    "BCN93hxtXdk7i3wmlYtRQGXBrjsx2AjeZCVbi65lU0cJUVxKCxePkR2yG+g9lLiFyncXeVr7gXLHpiLCBG1rlkY=";
// The signature covers these exact bytes; the "changed after signing" case shows one added space
// is enough to break it.
const std::string signed_release = R"({
  "version": "1.4.0",
  "size": 31,
  "hash": ")" + hash + R"(",
  "notes": "Faster start",
  "releaseSerial": 5
})";
// This signature ends with a newline and still verifies, so a trailing newline in the signature
// file is accepted; the one below has none.
const std::string release_signature =
    "6m01TjKYxlBKtMmvBWriNU4Cd0/Lh6WYQc8NiRutvMZZRBwc4gFmzVJX5rFGFDZ+cdbuG1g1AMhUFGTjaKOBsw==\n";
// Signed by the same key, with a version that no download may use.
const std::string signed_bad_version = R"({
  "version": "../1.4.0",
  "size": 31,
  "hash": ")" + hash + R"(",
  "notes": null,
  "releaseSerial": 6
})";
const std::string bad_version_signature =
    "TY8UMmzydRibca7OCUUYqToKkyHJwMZOLtFLrZQ33OcrP7qAZhXoHDAaR+VlrQz+lL9Luv/bNQczonGAgcGPhQ==";

TEST(LauncherRelease, IsBelievedOnlyWhenSignedByATrustedKey) {
    struct Case {
        const char* name;
        std::string text;
        std::string signature;
        std::vector<std::string> keys;
        std::string outcome;  // the version and serial read, or the error
    };
    const std::string not_signed = "Failed to verify launcher manifest: no trusted release key signed it";
    // A text is believed when any key in the list signed it, whatever its position; an empty key
    // list or an empty signature refuses it, the latter with its own message about the signature's
    // form.
    const Case cases[] = {
        {"signed", signed_release, release_signature, {signing_key}, "1.4.0 serial 5"},
        {"signed, the second key", signed_release, release_signature, {other_key, signing_key}, "1.4.0 serial 5"},
        {"another key", signed_release, release_signature, {other_key}, not_signed},
        {"changed after signing", signed_release + " ", release_signature, {signing_key}, not_signed},
        {"an empty signature file",
         signed_release,
         "",
         {signing_key},
         "Failed to verify launcher manifest: the signature is not Base64 of a 64-byte P-256 signature"},
        {"no keys", signed_release, release_signature, {}, not_signed},
        {"signed, but no version a download may use",
         signed_bad_version,
         bad_version_signature,
         {signing_key},
         "Failed to parse launcher manifest: the version \"../1.4.0\" is not one to four numbers from 0 to 65535 "
         "separated by dots"},
    };
    for (const auto& c : cases) {
        auto release = verify_launcher_release(c.text, c.signature, c.keys);
        EXPECT_EQ(release ? release->version + " serial " + std::to_string(release->releaseSerial) : release.error(),
                  c.outcome)
            << c.name;
    }
}

// The signed release carries serial 5; the game folder holds what earlier
// checks accepted, the client's serial apart from the launcher's.
TEST(LauncherRelease, FollowsTheSerialRulesApartFromTheClientAndRecordsWhatItAccepts) {
    // The digest of the exact signed bytes, which accept_launcher_release records next to the
    // serial.
    platform::Sha256 hash;
    hash.update(signed_release);
    const std::string digest = hash.hex_digest();
    // A well-formed digest of 64 characters that matches no manifest in this test.
    const std::string other_digest(64, 'a');
    struct Case {
        const char* name;
        // What launcher-release-serial holds before the call, as "serial digest" or a bare serial;
        // nullopt means the file is absent.
        std::optional<std::string> before;  // launcher-release-serial
        std::string signature;
        std::string outcome;
        std::optional<std::string> after;
    };
    // Serial 5 is accepted when the file is absent, holds a lower serial, or holds 5 with the same
    // digest or with no digest; the last three rewrite it as "5 " + digest. A higher serial, or 5
    // with other bytes, is refused and the file is left as it was; an unsigned text creates no
    // file.
    const Case cases[] = {
        {"first seen", std::nullopt, release_signature, "1.4.0 serial 5", "5 " + digest},
        {"a lower serial accepted before", "4 " + other_digest, release_signature, "1.4.0 serial 5", "5 " + digest},
        {"accepted before", "5 " + digest, release_signature, "1.4.0 serial 5", "5 " + digest},
        {"accepted before by a launcher that kept the serial alone", "5", release_signature, "1.4.0 serial 5",
         "5 " + digest},
        {"a higher serial accepted before", "6 " + other_digest, release_signature,
         "Failed to verify launcher manifest: release serial 5 is below 6, the highest this launcher has accepted",
         "6 " + other_digest},
        {"its serial accepted before with other bytes", "5 " + other_digest, release_signature,
         "Failed to verify launcher manifest: release serial 5 is the highest this launcher has accepted, but with "
         "other bytes",
         "5 " + other_digest},
        {"unsigned", std::nullopt, bad_version_signature,
         "Failed to verify launcher manifest: no trusted release key signed it", std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh folder per case, so no case sees what another one accepted.
        testing::TemporaryFolder game("launcher-serial");
        // The client's serial 9 is above the launcher's 5 yet refuses nothing, and the check at
        // the end shows it is never touched.
        testing::write_bytes(game / "release-serial", "9 " + other_digest);
        if (c.before) testing::write_bytes(game / "launcher-release-serial", *c.before);
        auto release = accept_launcher_release(game.path(), signed_release, c.signature, std::array{signing_key});
        EXPECT_EQ(release ? release->version + " serial " + std::to_string(release->releaseSerial) : release.error(),
                  c.outcome)
            << c.name;
        std::optional<std::string> after;
        if (std::filesystem::exists(game / "launcher-release-serial"))
            after = testing::read_bytes(game / "launcher-release-serial");
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(testing::read_bytes(game / "release-serial"), "9 " + other_digest) << c.name;
    }
}

}  // namespace
}  // namespace velmor::update
