// velmor-release run as a studio runs it: a real process on real folders.
// Its signatures are checked here with OpenSSL directly, apart from the
// launcher's own verification.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "support/file_test_support.hpp"
#include "support/run_program.hpp"
#include "update/launcher_release_trust.hpp"

namespace velmor {
namespace {

using testing::ProgramResult;
using testing::TemporaryFolder;

// Runs the release tool built for these tests, whose path comes from VELMOR_RELEASE_EXECUTABLE,
// with the given arguments, and returns its exit status and both output streams.
ProgramResult release(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELMOR_RELEASE_EXECUTABLE);
    return testing::run_program(arguments);
}

// Strips trailing line breaks, then keeps what follows the last remaining one: "a\nkey\n" gives
// "key". With no line break left, rfind gives npos, and npos + 1 wraps to 0, so the whole text
// comes back. SetUp and the tests read the public key from keygen's last output line this way.
std::string last_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// Hashes the bytes with OpenSSL's SHA-256 and writes the 32-byte digest as 64 lowercase hex
// digits, the form compared with the tool's output and the manifests' hash fields.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of each byte comes first.
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

// Whether the secret key's public half signed `message`, checked with OpenSSL's
// own DER reading and Base64 decoding.
bool openssl_verifies(const std::filesystem::path& secret_key, const std::string& message, std::string signature) {
    // The public half comes from the PEM secret key itself, so no public key file is needed here.
    std::string pem = testing::read_bytes(secret_key);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    while (!signature.empty() && signature.back() == '\n') signature.pop_back();
    // The signature is raw r then s, 32 bytes each. Those 64 bytes make 88 Base64 characters
    // ending in two padding characters, and EVP_DecodeBlock counts the padding in its length, so a
    // well-formed signature decodes to 66. Any other length, or an unreadable key, counts as not
    // verified.
    unsigned char raw[66] = {};
    if (!key || signature.size() != 88 ||
        EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(signature.data()), 88) != 66) {
        return false;
    }
    // EVP_DigestVerify takes an EC signature as DER, so r and s are packed into an ECDSA_SIG,
    // which owns the two BIGNUMs once set0 succeeds and frees them with itself.
    ECDSA_SIG* pair = ECDSA_SIG_new();
    ECDSA_SIG_set0(pair, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_ECDSA_SIG allocates the DER buffer, which OPENSSL_free releases
    // after the check.
    int der_size = i2d_ECDSA_SIG(pair, &der);
    ECDSA_SIG_free(pair);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Hashes the message with SHA-256 and checks the DER signature against the key; both steps
    // must return 1.
    bool verified = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(der_size),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    OPENSSL_free(der);
    return verified;
}

// Each test gets a fresh temporary folder, a new key pair in it, and a site folder that does not
// yet exist.
class VelmorRelease : public ::testing::Test {
protected:
    // keygen writes the secret key to studio.key and prints the Base64 public point last; the
    // verify calls pass that point as --public-key.
    void SetUp() override {
        auto made = release({"keygen", "--secret-key", secret_key_.string()});
        ASSERT_EQ(made.status, 0) << made.err;
        public_key_ = last_line(made.out);
    }

    // Each version's client is a file of its own, so that publishes may run side by side.
    ProgramResult publish(const std::string& version, const std::string& client_bytes,
                          std::vector<std::string> more = {}) {
        const auto client = folder_ / ("client-" + version + ".jar");
        testing::write_bytes(client, client_bytes);
        // Extra options such as --changelog go after the required ones. The tool's status and
        // output are returned unchecked, for each test to judge.
        std::vector<std::string> arguments{"publish",   "--site", site_.string(), "--client",          client.string(),
                                           "--version", version,  "--secret-key", secret_key_.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return release(arguments);
    }

    ProgramResult publish_launcher(const std::string& version, const std::string& installer_bytes,
                                   std::vector<std::string> more = {}) {
        // The installer file is named after its version, as the client file is.
        const auto installer = folder_ / ("velmor-launcher-" + version + "-setup.exe");
        testing::write_bytes(installer, installer_bytes);
        std::vector<std::string> arguments{"publish-launcher",  "--site",    site_.string(), "--installer",
                                           installer.string(),  "--version", version,        "--secret-key",
                                           secret_key_.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return release(arguments);
    }

    // Declared first: members start in declaration order, so secret_key_ and site_ can be built
    // from folder_.
    TemporaryFolder folder_{"release-tool"};
    std::filesystem::path secret_key_ = folder_ / "studio.key";
    std::filesystem::path site_ = folder_ / "site";
    std::string public_key_;
};

// stat checks that keygen left the secret key readable and writable by its owner alone, mode 0600.
// A P-256 uncompressed point is 65 bytes, which Base64 writes in 88 characters. A second keygen
// onto the same path must fail with status 1, print nothing, and leave the key's bytes as they
// were.
TEST_F(VelmorRelease, KeygenWritesAKeyForItsOwnerAloneAndNeverOverwritesOne) {
    struct stat status {};
    ASSERT_EQ(::stat(secret_key_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(public_key_.size(), 88u);
    EXPECT_TRUE(public_key_.starts_with('B')) << "an uncompressed point starts with 0x04";

    const std::string before = testing::read_bytes(secret_key_);
    auto again = release({"keygen", "--secret-key", secret_key_.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "velmor-release: " + secret_key_.string() + " already exists: a secret key is never overwritten\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(testing::read_bytes(secret_key_), before);
}

// The site already holds a manifest with fields the tool has no use for (a mirror entry, a beta
// channel, a message of the day) and serial 7. Publishing 2.3.1 must keep those fields and their
// order and replace the standalone entry in the same place: its url goes and the new size, hash
// and changelog come in. The result is written as two-space JSON with the serial raised to 8.
TEST_F(VelmorRelease, PublishKeepsTheSitesOtherEntriesAndSignsTheManifestsExactBytes) {
    std::filesystem::create_directories(site_);
    testing::write_bytes(site_ / "manifest.json",
                         R"({"latest": {"standalone": "2.3.0", "windows": "2.2.1", "beta": "x"},
 "files": [{"os": "windows", "version": "2.2.1", "size": 4, "hash": "ab", "mirror": "eu"},
           {"os": "standalone", "version": "2.3.0", "url": "/old", "size": 3, "hash": "cd", "changelog": "old"}],
 "motd": "Hello", "releaseSerial": 7})");
    auto published = publish("2.3.1", "new client", {"--changelog", "Combat fixes"});
    ASSERT_EQ(published.status, 0) << published.err;
    const std::string manifest = testing::read_bytes(site_ / "manifest.json");
    // The size 10 below is the length of "new client", and the hash is taken over the same bytes.
    const std::string client_digest = sha256_hex("new client");
    EXPECT_EQ(manifest, R"({
  "latest": {
    "standalone": "2.3.1",
    "windows": "2.2.1",
    "beta": "x"
  },
  "files": [
    {
      "os": "windows",
      "version": "2.2.1",
      "size": 4,
      "hash": "ab",
      "mirror": "eu"
    },
    {
      "os": "standalone",
      "version": "2.3.1",
      "size": 10,
      "hash": ")" + client_digest +
                            R"(",
      "changelog": "Combat fixes"
    }
  ],
  "motd": "Hello",
  "releaseSerial": 8
})");
    EXPECT_EQ(published.out, "Published 2.3.1 with release serial 8: download/standalone/2.3.1, 10 bytes, SHA-256 " +
                                 client_digest + "\n");
    EXPECT_EQ(testing::read_bytes(site_ / "download/standalone/2.3.1"), "new client");
    // The signature must cover the manifest byte for byte: one appended space is enough to make it
    // fail.
    EXPECT_TRUE(openssl_verifies(secret_key_, manifest, testing::read_bytes(site_ / "manifest.json.sig")));
    EXPECT_FALSE(openssl_verifies(secret_key_, manifest + " ", testing::read_bytes(site_ / "manifest.json.sig")));
}

// A version's download file is never replaced. Other bytes under 1.0.0 are refused, and the
// download, the manifest, its signature and the folder's entries stay as they were, with no stray
// temporary file.
TEST_F(VelmorRelease, PublishNeverChangesAPublishedVersion) {
    ASSERT_EQ(publish("1.0.0", "first bytes").status, 0);
    const std::string manifest = testing::read_bytes(site_ / "manifest.json");
    const std::string signature = testing::read_bytes(site_ / "manifest.json.sig");

    auto refused = publish("1.0.0", "other bytes");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velmor-release: version 1.0.0 is already published with other bytes (" +
                               (site_ / "download/standalone/1.0.0").string() +
                               "); publish this client under a new version\n");
    EXPECT_EQ(testing::read_bytes(site_ / "download/standalone/1.0.0"), "first bytes");
    EXPECT_EQ(testing::read_bytes(site_ / "manifest.json"), manifest);
    EXPECT_EQ(testing::read_bytes(site_ / "manifest.json.sig"), signature);
    EXPECT_EQ(testing::folder_entries(site_ / "download/standalone"), std::vector<std::string>{"1.0.0"});

    // The same bytes again only sign the manifest anew, one serial up.
    auto repeated = publish("1.0.0", "first bytes");
    EXPECT_EQ(repeated.status, 0) << repeated.err;
    // The first publish had serial 1, so the re-signed manifest must now say 2.
    EXPECT_NE(testing::read_bytes(site_ / "manifest.json").find("\"releaseSerial\": 2"), std::string::npos);
}

// Status 2 marks a command line the tool cannot parse, and its message is followed by the usage
// text; status 1 marks input it understood and refused.
TEST_F(VelmorRelease, RefusesBadInputWithAClearText) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string usage_head = "usage: velmor-release keygen --secret-key FILE\n";
    // The shared tail of the message for versions that could leave the download folder, such as
    // ../up and 1/2.
    const std::string bad_version = "\" may hold only letters, digits and . - _ + and may not start with a dot\n";
    const Case cases[] = {
        {"no command", {}, 2, "velmor-release: a command is required: keygen, publish, publish-launcher or verify\n"},
        {"publish without a key", {"publish", "--site", site_.string()}, 2, "velmor-release: --client is required\n"},
        {"a version that climbs out of the folder",
         {"publish", "--site", site_.string(), "--client", secret_key_.string(), "--version", "../up", "--secret-key",
          secret_key_.string()},
         1,
         "velmor-release: the version \"../up" + bad_version},
        {"a version with a slash",
         {"publish", "--site", site_.string(), "--client", secret_key_.string(), "--version", "1/2", "--secret-key",
          secret_key_.string()},
         1,
         "velmor-release: the version \"1/2" + bad_version},
        {"a secret key that is none",
         {"publish", "--site", site_.string(), "--client", secret_key_.string(), "--version", "1", "--secret-key",
          (folder_ / "none").string()},
         1,
         "velmor-release: could not read the secret key " + (folder_ / "none").string() + "\n"},
        {"a public key that is none",
         {"verify", "--site", site_.string(), "--public-key", "abc"},
         1,
         "velmor-release: the public key is not Base64 of an uncompressed P-256 point\n"},
    };
    for (const auto& c : cases) {
        auto result = release(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == 2) {
            // Only the message and the usage text's first line are compared, so the rest of the
            // usage text is not pinned here.
            EXPECT_EQ(result.err.substr(0, c.err.size() + usage_head.size()), c.err + usage_head) << c.name;
        } else {
            EXPECT_EQ(result.err, c.err) << c.name;
        }
    }
    // None of the refusals may create the site folder; the fixture never creates it.
    EXPECT_FALSE(std::filesystem::exists(site_)) << "nothing was published";
}

// verify reports the manifest, each download with its size and SHA-256, and whether the launcher
// manifest is there. Changing one letter keeps the size at 11 bytes but not the hash, and the
// status 1 message names both hashes.
TEST_F(VelmorRelease, VerifyFindsAClientWhoseBytesChangedOnTheServer) {
    ASSERT_EQ(publish("1.0.0", "first bytes").status, 0);
    auto good = release({"verify", "--site", site_.string(), "--public-key", public_key_});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out,
              "manifest.json: signed by this key, release serial 1, latest standalone 1.0.0\n"
              "download/standalone/1.0.0: 11 bytes, SHA-256 " +
                  sha256_hex("first bytes") +
                  " as the manifest says\n"
                  "launcher.json: not in this folder, no launcher release published\n");

    testing::write_bytes(site_ / "download/standalone/1.0.0", "First bytes");
    auto changed = release({"verify", "--site", site_.string(), "--public-key", public_key_});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.err, "velmor-release: download/standalone/1.0.0: 11 bytes with SHA-256 " +
                               sha256_hex("First bytes") + ", but the manifest says 11 bytes with SHA-256 " +
                               sha256_hex("first bytes") + "\n");

    // A key from a second keygen must not verify the site, and the failure names
    // manifest.json.sig.
    TemporaryFolder other("other-key");
    auto other_key = last_line(release({"keygen", "--secret-key", (other / "other.key").string()}).out);
    auto foreign = release({"verify", "--site", site_.string(), "--public-key", other_key});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.err,
              "velmor-release: manifest.json.sig does not verify manifest.json: no trusted release key signed it\n");
}

// The public key file is the standard form: OpenSSL derives the same from the
// secret key, the openssl tool checks a signature with it, and verify takes it.
TEST_F(VelmorRelease, KeygenWritesThePublicKeyFileThatOpensslAndVerifyRead) {
    // keygen puts the public key file beside the secret key as studio.pub.pem, mode 0644. The
    // OpenSSL derivation below must match it byte for byte.
    const auto public_file = folder_ / "studio.pub.pem";
    struct stat status {};
    ASSERT_EQ(::stat(public_file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    std::string pem = testing::read_bytes(secret_key_);
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    ASSERT_EQ(PEM_write_bio_PUBKEY(out.get(), key.get()), 1);
    char* derived = nullptr;
    long derived_size = BIO_get_mem_data(out.get(), &derived);
    EXPECT_EQ(testing::read_bytes(public_file), std::string(derived, static_cast<std::size_t>(derived_size)));

    ASSERT_EQ(publish("1.0.0", "first bytes").status, 0);
    // The script checks the published signature with the openssl command-line tool and the public
    // key file, and prints that tool's verdict.
    auto by_openssl = testing::run_program({"/bin/sh", VELMOR_CHECK_SIGNATURE_SCRIPT, site_.string(), public_file});
    EXPECT_EQ(by_openssl.status, 0) << by_openssl.err;
    EXPECT_EQ(by_openssl.out, "Verified OK\n");
    auto by_point = release({"verify", "--site", site_.string(), "--public-key", public_key_});
    // verify must accept either form of public key, the Base64 point or the PEM file, and report
    // the same.
    auto by_file = release({"verify", "--site", site_.string(), "--public-key", public_file.string()});
    EXPECT_EQ(by_file.status, 0) << by_file.err;
    EXPECT_EQ(by_file.out, by_point.out);

    // With one space appended to the manifest, the openssl tool must refuse the signature with
    // status 1.
    testing::write_bytes(site_ / "manifest.json", testing::read_bytes(site_ / "manifest.json") + " ");
    auto changed = testing::run_program({"/bin/sh", VELMOR_CHECK_SIGNATURE_SCRIPT, site_.string(), public_file});
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out, "Verification failure\n");
    // A PEM file that holds a secret key is refused as a public key.
    auto not_a_key = release({"verify", "--site", site_.string(), "--public-key", secret_key_.string()});
    EXPECT_EQ(not_a_key.status, 1);
    EXPECT_EQ(not_a_key.err, "velmor-release: " + secret_key_.string() +
                                 " is not a P-256 public key file (PEM, SubjectPublicKeyInfo)\n");

    // A public key file in the way stops keygen before it leaves a secret key without one.
    const auto second = folder_ / "second.key";
    // Only the public key file is in the way; keygen must refuse and leave no secret key at
    // second.key.
    testing::write_bytes(folder_ / "second.pub.pem", "taken");
    auto refused = release({"keygen", "--secret-key", second.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velmor-release: " + (folder_ / "second.pub.pem").string() +
                               " already exists: a public key file is never overwritten\n");
    EXPECT_FALSE(std::filesystem::exists(second));
}

// What publish refuses is refused before the site folder is touched.
TEST_F(VelmorRelease, PublishRefusesAChangelogOrSerialItCannotSignBeforeWritingAnything) {
    // Byte offsets in the messages count from 0. The file's first line and its line break take 13
    // bytes, so its first Latin-1 byte is byte 13, as the expected text says.
    const auto changelog_file = folder_ / "changelog.txt";
    const auto large_file = folder_ / "large.txt";
    testing::write_bytes(changelog_file, "Combat fixes\n\xE9t\xE9\n");
    // (4 << 20) + 1 is 4194305 bytes, one more than the 4194304 the tool allows for a changelog
    // file.
    testing::write_bytes(large_file, std::string((4 << 20) + 1, 'a'));
    struct Case {
        const char* name;
        std::vector<std::string> more;
        std::string err;
    };
    // "Nouveaut\xE9s" has eight ASCII letters first, so it fails at byte 8. A lone lead byte at
    // the end of "caf\xC3" fails at byte 3. The UTF-8 form of a UTF-16 surrogate fails at its
    // first byte, byte 1.
    const Case cases[] = {
        {"a changelog in Latin-1",
         {"--changelog", "Nouveaut\xE9s"},
         "velmor-release: the changelog is not UTF-8 text (at byte 8, 0xE9); save it as UTF-8\n"},
        {"a UTF-8 sequence cut short",
         {"--changelog", "caf\xC3"},
         "velmor-release: the changelog is not UTF-8 text (at byte 3, 0xC3); save it as UTF-8\n"},
        {"a UTF-16 surrogate in UTF-8 form",
         {"--changelog", "a\xED\xA0\x80"},
         "velmor-release: the changelog is not UTF-8 text (at byte 1, 0xED); save it as UTF-8\n"},
        {"a changelog file in Latin-1",
         {"--changelog-file", changelog_file.string()},
         "velmor-release: the changelog file " + changelog_file.string() +
             " is not UTF-8 text (at byte 13, 0xE9); save it as UTF-8\n"},
        {"no changelog file",
         {"--changelog-file", (folder_ / "none.txt").string()},
         "velmor-release: no changelog file at " + (folder_ / "none.txt").string() + "\n"},
        {"a changelog file larger than a manifest may be",
         {"--changelog-file", large_file.string()},
         "velmor-release: could not read the changelog file " + large_file.string() +
             " (a regular file of at most 4194304 bytes)\n"},
    };
    for (const auto& c : cases) {
        auto refused = publish("1.0.0", "client", c.more);
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_EQ(refused.err, c.err) << c.name;
        EXPECT_FALSE(std::filesystem::exists(site_)) << c.name;
    }
    // Both changelog options together are a command-line error: status 2, with the usage text
    // after the message.
    auto both = publish("1.0.0", "client", {"--changelog", "a", "--changelog-file", changelog_file.string()});
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(both.err.starts_with("velmor-release: give --changelog or --changelog-file, not both\n")) << both.err;

    std::filesystem::create_directories(site_);
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value, so the next serial
    // would overflow. Publish must refuse, leave the manifest's bytes alone and create no download
    // folder.
    const std::string last = R"({"latest": {"standalone": "9"}, "files": [], "releaseSerial": 18446744073709551615})";
    testing::write_bytes(site_ / "manifest.json", last);
    auto at_the_end = publish("1.0.0", "client");
    EXPECT_EQ(at_the_end.status, 1);
    EXPECT_EQ(at_the_end.err, "velmor-release: " + (site_ / "manifest.json").string() +
                                  " has release serial 18446744073709551615, the highest there is: no release can "
                                  "follow it\n");
    EXPECT_EQ(testing::read_bytes(site_ / "manifest.json"), last);
    EXPECT_FALSE(std::filesystem::exists(site_ / "download"));
}

TEST_F(VelmorRelease, PublishTakesALongChangelogFromAFileAndWarnsOfASecretKeyOthersMayRead) {
    std::string changelog;
    // 4000 lines, each with a multi-byte character, so the manifest must carry a long UTF-8
    // changelog whole.
    for (int line = 0; line < 4000; ++line) changelog += "Fixed the " + std::to_string(line) + "th bug \u2014 é\n";
    testing::write_bytes(folder_ / "changelog.txt", changelog + "\n");
    // A group-readable secret key is warned about on standard error, but it does not stop the
    // publish.
    ASSERT_EQ(::chmod(secret_key_.c_str(), 0640), 0);
    auto published = publish("1.0.0", "client", {"--changelog-file", (folder_ / "changelog.txt").string()});
    EXPECT_EQ(published.status, 0) << published.err;
    EXPECT_EQ(published.err, "velmor-release: warning: other accounts may read the secret key " + secret_key_.string() +
                                 " (mode 0640); make it its owner's alone: chmod 600 " + secret_key_.string() + "\n");
    changelog.pop_back();  // the file's final line breaks are not the changelog's
    // The changelog is read back through a JSON parser, so the manifest's escaping does not affect
    // the comparison; verify must still accept the signed result.
    auto manifest = nlohmann::json::parse(testing::read_bytes(site_ / "manifest.json"));
    EXPECT_EQ(manifest["files"][0]["changelog"], changelog);
    EXPECT_EQ(release({"verify", "--site", site_.string(), "--public-key", public_key_}).status, 0);
}

// Two publishes into one folder at once, as two studio machines sharing a
// mounted site would run them: each must land whole under a serial of its own.
TEST_F(VelmorRelease, PublishesRunAtOnceTakeTurnsAndEachLandsUnderASerialOfItsOwn) {
    // Each round starts two publishes in threads and waits for both: the inner block's jthreads
    // join as they leave it.
    constexpr int rounds = 12;
    std::set<std::string> versions;
    for (int round = 0; round < rounds; ++round) {
        const std::string first = std::to_string(round) + ".a";
        const std::string second = std::to_string(round) + ".b";
        ProgramResult results[2];
        {
            std::jthread one([&] { results[0] = publish(first, std::string(300'000, 'a') + first); });
            std::jthread other([&] { results[1] = publish(second, std::string(300'000, 'b') + second); });
        }
        std::set<std::string> serials;
        for (const auto& result : results) {
            ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.err;
            auto at = result.out.find("release serial ");
            // "release serial " is 15 characters, so the serial runs from there to the next colon:
            // "... release serial 3: ..." gives "3".
            serials.insert(result.out.substr(at + 15, result.out.find(':', at) - at - 15));
        }
        // A first publish gets serial 1, so the two publishes of round r must get 2r + 1 and 2r +
        // 2, for example 7 and 8 in round 3. A set accepts either finishing order but no serial
        // given twice.
        EXPECT_EQ(serials, (std::set<std::string>{std::to_string(2 * round + 1), std::to_string(2 * round + 2)}))
            << "round " << round;
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        ASSERT_EQ(checked.status, 0) << "round " << round << ": " << checked.err;
        // After each round the site must be at that round's higher serial and verify cleanly.
        EXPECT_TRUE(checked.out.starts_with("manifest.json: signed by this key, release serial " +
                                            std::to_string(2 * round + 2) + ", latest standalone "))
            << "round " << round << ": " << checked.out;
        versions.insert({first, second});
    }
    auto published = testing::folder_entries(site_ / "download/standalone");
    // After all rounds the download folder must hold exactly the 24 versions published, with
    // nothing else in it.
    EXPECT_EQ(std::set<std::string>(published.begin(), published.end()), versions);
}

// A launcher release goes to launcher.json and download/launcher, with a serial of its own
// starting at 1, while the client manifest's bytes stay as they were. The launcher's own check,
// verify_launcher_release with the Base64 public key, must accept the signed text.
TEST_F(VelmorRelease, PublishLauncherSignsALauncherManifestOfItsOwnThatTheLauncherAccepts) {
    ASSERT_EQ(publish("2.3.1", "client").status, 0);
    const std::string client_manifest = testing::read_bytes(site_ / "manifest.json");

    auto published = publish_launcher("1.4.0", "installer bytes", {"--notes", "Faster start"});
    ASSERT_EQ(published.status, 0) << published.err;
    const std::string digest = sha256_hex("installer bytes");
    const std::string text = testing::read_bytes(site_ / "launcher.json");
    // The key order is fixed (version, size, hash, notes, releaseSerial) and the text has no final
    // line break; 15 is the length of "installer bytes".
    EXPECT_EQ(text, "{\n  \"version\": \"1.4.0\",\n  \"size\": 15,\n  \"hash\": \"" + digest +
                        "\",\n  \"notes\": \"Faster start\",\n  \"releaseSerial\": 1\n}");
    EXPECT_EQ(published.out,
              "Published launcher 1.4.0 with launcher release serial 1: download/launcher/1.4.0, 15 "
              "bytes, SHA-256 " +
                  digest + "\n");
    EXPECT_EQ(testing::read_bytes(site_ / "download/launcher/1.4.0"), "installer bytes");
    const std::string signature = testing::read_bytes(site_ / "launcher.json.sig");
    EXPECT_TRUE(openssl_verifies(secret_key_, text, signature));
    auto accepted = update::verify_launcher_release(text, signature, std::array{public_key_});
    // On refusal the error text is compared with "1.4.0", so the failure message shows why it was
    // refused.
    EXPECT_EQ(accepted ? accepted->version : accepted.error(), "1.4.0");
    EXPECT_EQ(testing::read_bytes(site_ / "manifest.json"), client_manifest) << "the client's serial is its own";

    // Numbers compare as numbers: 1.10.0 follows 1.4.0.
    auto next = publish_launcher("1.10.0", "newer installer");
    ASSERT_EQ(next.status, 0) << next.err;
    // Without --notes the field is written as null rather than left out, and the serial rises to
    // 2.
    EXPECT_NE(testing::read_bytes(site_ / "launcher.json").find("\"notes\": null,\n  \"releaseSerial\": 2\n}"),
              std::string::npos);
    auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
    EXPECT_EQ(checked.status, 0) << checked.err;
    // Only the output from the launcher.json line onward is compared; the client lines before it
    // are checked elsewhere.
    EXPECT_EQ(checked.out.substr(checked.out.find("launcher.json")),
              "launcher.json: signed by this key, launcher release serial 2, launcher 1.10.0\n"
              "download/launcher/1.10.0: 15 bytes, SHA-256 " +
                  sha256_hex("newer installer") + " as launcher.json says\n");
}

TEST_F(VelmorRelease, PublishLauncherRefusesWhatWouldMisleadALauncherAndChangesNothing) {
    ASSERT_EQ(publish_launcher("1.4.0", "first installer").status, 0);
    const std::string manifest = testing::read_bytes(site_ / "launcher.json");
    const std::string signature = testing::read_bytes(site_ / "launcher.json.sig");
    struct Case {
        const char* name;
        std::string version;
        std::string bytes;
        std::vector<std::string> more;
        std::string err;
    };
    // A launcher version must be one to four numbers from 0 to 65535, so "1.4.0-rc1" and "../1.5"
    // fall to the same rule.
    const std::string not_a_version = "\" is not one to four numbers from 0 to 65535 separated by dots\n";
    // Versions compare as numbers: "1.4" equals the published 1.4.0 and is refused as another way
    // of writing it, and 1.3.9 is refused as lower.
    const Case cases[] = {
        {"a lower version",
         "1.3.9",
         "older installer",
         {},
         "version 1.3.9 is lower than 1.4.0, the launcher version published; launchers never go back to a lower one\n"},
        {"the published version written another way",
         "1.4",
         "first installer",
         {},
         "version 1.4 is the published 1.4.0 written another way; write it as 1.4.0\n"},
        {"the published version with other bytes",
         "1.4.0",
         "other installer",
         {},
         "version 1.4.0 is already published with other bytes (" + (site_ / "download/launcher/1.4.0").string() +
             "); publish this installer under a new version\n"},
        {"a version no version resource holds", "1.4.0-rc1", "x", {}, "the version \"1.4.0-rc1" + not_a_version},
        {"a version that climbs out of the folder", "../1.5", "x", {}, "the version \"../1.5" + not_a_version},
        {"notes that are not UTF-8",
         "1.5.0",
         "x",
         {"--notes", "caf\xe9"},
         "the notes text is not UTF-8 text (at byte 3, 0xE9); save it as UTF-8\n"},
    };
    // Every refusal must print nothing to standard output and leave the launcher manifest, its
    // signature and the download folder exactly as they were.
    for (const auto& c : cases) {
        auto refused = publish_launcher(c.version, c.bytes, c.more);
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_EQ(refused.err, "velmor-release: " + c.err) << c.name;
        EXPECT_EQ(refused.out, "") << c.name;
        EXPECT_EQ(testing::read_bytes(site_ / "launcher.json"), manifest) << c.name;
        EXPECT_EQ(testing::read_bytes(site_ / "launcher.json.sig"), signature) << c.name;
        EXPECT_EQ(testing::folder_entries(site_ / "download/launcher"), std::vector<std::string>{"1.4.0"}) << c.name;
    }

    // The same bytes again only sign the launcher manifest anew, one serial up.
    auto repeated = publish_launcher("1.4.0", "first installer");
    EXPECT_EQ(repeated.status, 0) << repeated.err;
    // Serial 1 came from the first publish, so re-signing the same installer must give 2.
    EXPECT_NE(testing::read_bytes(site_ / "launcher.json").find("\"releaseSerial\": 2"), std::string::npos);

    // A launcher manifest that cannot be followed.
    const std::string hash = sha256_hex("first installer");
    // The launcher manifest is replaced by hand, first with one at the highest serial and then
    // with one missing its hash. publish-launcher must refuse both, and the download folder must
    // still hold only 1.4.0.
    testing::write_bytes(site_ / "launcher.json", R"({"version": "1.4.0", "size": 15, "hash": ")" + hash +
                                                      R"(", "releaseSerial": 18446744073709551615})");
    auto last = publish_launcher("1.5.0", "x");
    EXPECT_EQ(last.err, "velmor-release: " + (site_ / "launcher.json").string() +
                            " has release serial 18446744073709551615, the highest there is: no release can follow "
                            "it\n");
    testing::write_bytes(site_ / "launcher.json", R"({"version": "1.4.0", "size": 15, "releaseSerial": 3})");
    auto unreadable = publish_launcher("1.5.0", "x");
    EXPECT_EQ(unreadable.err, "velmor-release: " + (site_ / "launcher.json").string() +
                                  " does not read as a launcher manifest: missing field `hash`\n");
    EXPECT_EQ(testing::folder_entries(site_ / "download/launcher"), std::vector<std::string>{"1.4.0"});
}

TEST_F(VelmorRelease, VerifyFindsALauncherReleaseThatNoLauncherWouldInstall) {
    ASSERT_EQ(publish("2.3.1", "client").status, 0);
    ASSERT_EQ(publish_launcher("1.4.0", "installer bytes").status, 0);
    const std::string text = testing::read_bytes(site_ / "launcher.json");
    const std::string signature = testing::read_bytes(site_ / "launcher.json.sig");
    TemporaryFolder other("other-key");
    auto other_key = last_line(release({"keygen", "--secret-key", (other / "other.key").string()}).out);

    struct Case {
        const char* name;
        std::function<void()> change;
        std::string problem;
    };
    const Case cases[] = {
        {"the installer changed on the server",
         [&] { testing::write_bytes(site_ / "download/launcher/1.4.0", "Installer bytes"); },
         "download/launcher/1.4.0: 15 bytes with SHA-256 " + sha256_hex("Installer bytes") +
             ", but launcher.json says 15 bytes with SHA-256 " + sha256_hex("installer bytes")},
        {"the launcher manifest changed after signing",
         [&] { testing::write_bytes(site_ / "launcher.json", text + "\n"); },
         "launcher.json.sig does not verify launcher.json: no trusted release key signed it"},
        {"no signature", [&] { std::filesystem::remove(site_ / "launcher.json.sig"); },
         "no file at " + (site_ / "launcher.json.sig").string()},
    };
    // Each case spoils one part of a good launcher release, and verify must fail with the given
    // text. The three files are then written back, so the next case starts from the published
    // site.
    for (const auto& c : cases) {
        c.change();
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        EXPECT_EQ(checked.status, 1) << c.name;
        EXPECT_EQ(checked.err, "velmor-release: " + c.problem + "\n") << c.name;
        testing::write_bytes(site_ / "download/launcher/1.4.0", "installer bytes");
        testing::write_bytes(site_ / "launcher.json", text);
        testing::write_bytes(site_ / "launcher.json.sig", signature);
    }
    // With a foreign key the message names manifest.json.sig, the client manifest's signature.
    auto foreign = release({"verify", "--site", site_.string(), "--public-key", other_key});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.err,
              "velmor-release: manifest.json.sig does not verify manifest.json: no trusted release key signed it\n");
}

// A launcher release published while a client release is, and twice at once:
// the site's lock makes them take turns, so each lands whole and the launcher
// manifest's serial is never given twice.
TEST_F(VelmorRelease, PublishLauncherTakesTurnsWithOtherPublishes) {
    // Each round runs a client publish and two identical launcher publishes of 1.4.0 at once. Both
    // launcher publishes succeed: the second to land finds the same bytes and only re-signs, so
    // the two launcher serials are 2r + 1 and 2r + 2.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        const std::string installer = std::string(300'000, 'i');
        ProgramResult results[3];
        {
            std::jthread client([&] { results[0] = publish("2." + std::to_string(round), std::string(300'000, 'c')); });
            std::jthread one([&] { results[1] = publish_launcher("1.4.0", installer); });
            std::jthread other([&] { results[2] = publish_launcher("1.4.0", installer); });
        }
        std::set<std::string> serials;
        for (const auto& result : results) ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.err;
        for (const auto& result : {results[1], results[2]}) {
            auto at = result.out.find("launcher release serial ");
            // "launcher release serial " is 24 characters, and the serial runs from there to the
            // next colon.
            serials.insert(result.out.substr(at + 24, result.out.find(':', at) - at - 24));
        }
        EXPECT_EQ(serials, (std::set<std::string>{std::to_string(2 * round + 1), std::to_string(2 * round + 2)}))
            << "round " << round;
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        ASSERT_EQ(checked.status, 0) << "round " << round << ": " << checked.err;
    }
}

// A publish that finds the site locked says so and waits, then lands. The
// test holds the lock itself and lets go once strace has seen the publish's
// first try at it fail.
TEST_F(VelmorRelease, APublishIntoALockedSiteSaysItWaitsAndLandsOnceTheLockIsFree) {
    std::filesystem::create_directories(site_);
    // The test takes an exclusive flock on the lock file before the publish starts, so the publish
    // must find it held.
    int held = ::open((site_ / ".velmor-publish.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto client = folder_ / "client.jar";
    testing::write_bytes(client, "client");
    const auto trace = folder_ / "flock.trace";
    ProgramResult result;
    std::atomic<bool> ended = false;
    // strace runs the publish and records only its flock calls in the trace file, which the loop
    // below watches.
    std::jthread publishing([&] {
        result = testing::run_program({VELMOR_STRACE_EXECUTABLE, "-o", trace.string(), "-e", "trace=flock",
                                       VELMOR_RELEASE_EXECUTABLE, "publish", "--site", site_.string(), "--client",
                                       client.string(), "--version", "1.0.0", "--secret-key", secret_key_.string()});
        ended = true;
    });
    // Waits until the trace shows a flock call failing with EAGAIN, which is the publish trying
    // the held lock, or until the run has ended, so that a publish that never tries does not keep
    // this loop spinning.
    while (!ended && testing::read_bytes(trace).find("EAGAIN") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The manifest must not exist yet. Closing the descriptor then drops the lock and lets the
    // publish go on.
    EXPECT_FALSE(std::filesystem::exists(site_ / "manifest.json")) << "nothing is written while the lock is held";
    ::close(held);
    publishing.join();
    EXPECT_EQ(result.status, 0) << result.err;
    // The only text on standard error must be the single waiting message, naming the site and its
    // lock file.
    EXPECT_EQ(result.err, "velmor-release: waiting for another publish into " + site_.string() + " to end (it holds " +
                              (site_ / ".velmor-publish.lock").string() + ")\n");
    EXPECT_EQ(release({"verify", "--site", site_.string(), "--public-key", public_key_}).status, 0);
}

// The names of a replacement's new files end in a random suffix.
std::string without_random_suffixes(const std::string& text) {
    // Replaces each ".new-" followed by six lowercase hex digits with ".new-*", so
    // "manifest.json.new-3fa2c1" becomes "manifest.json.new-*" and the notes can be compared as
    // fixed text.
    return std::regex_replace(text, std::regex(R"(\.new-[0-9a-f]{6})"), ".new-*");
}

// A publish killed at each of its steps: strace kills it on entering its Nth
// rename, before that rename happens. The renames of a first publish of a
// version: the publish's record (1), the client (2), the record with the new
// manifest and signature (3), the manifest (4), the signature (5). Whatever
// runs next, verify or a publish, finds the site whole, either as it was or as
// the killed publish meant it, and removes what the kill left.
TEST_F(VelmorRelease, APublishKilledOnTheWayIsUndoneOrCompletedByWhatRunsNext) {
    struct Case {
        int killed_at;
        const char* next;  // "verify" or "publish"
        std::string notes;
        std::uint64_t serial;  // of the site's manifest afterwards
    };
    const std::string new_files = "Removed what an interrupted publish left: ";
    const std::string completed = "Completed an interrupted publish: wrote manifest.json, manifest.json.sig\n";
    // Each killed publish starts from a site holding 1.0.0 at serial 1. Killed before rename 1,
    // the next run only removes leftovers; before rename 2 or 3 the publish is undone; before
    // rename 4 or 5 it is completed at serial 2. A publish of 3.0.0 afterwards adds one more
    // serial: 2 after case 2, 3 after case 4.
    const Case cases[] = {
        {1, "verify", new_files + ".velmor-publish.pending.new-*, download/standalone/2.0.0.new-*\n", 1},
        {2, "publish",
         "Undid an interrupted publish (it had created nothing)\n" + new_files + "download/standalone/2.0.0.new-*\n",
         2},
        {3, "verify",
         "Undid an interrupted publish: removed download/standalone/2.0.0\n" + new_files +
             ".velmor-publish.pending.new-*\n",
         1},
        {4, "publish", completed + new_files + "manifest.json.new-*\n", 3},
        {5, "verify", completed + new_files + "manifest.json.sig.new-*\n", 2},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(site_);
        ASSERT_EQ(publish("1.0.0", "first client").status, 0);
        const std::string client = folder_ / "client-2.0.0.jar";
        testing::write_bytes(client, std::string(500'000, 'x'));
        // strace sends SIGKILL when the publish enters its Nth rename. The 500,000-byte client is
        // new, so this is a first publish of 2.0.0.
        auto killed = testing::run_program({VELMOR_STRACE_EXECUTABLE, "-o", "/dev/null", "-e", "trace=rename", "-e",
                                            "inject=rename:signal=KILL:when=" + std::to_string(c.killed_at),
                                            VELMOR_RELEASE_EXECUTABLE, "publish", "--site", site_.string(), "--client",
                                            client, "--version", "2.0.0", "--secret-key", secret_key_.string()});
        ASSERT_NE(killed.status, 0) << c.killed_at;
        ASSERT_EQ(killed.out, "") << c.killed_at;

        auto next = std::string(c.next) == "verify"
                        ? release({"verify", "--site", site_.string(), "--public-key", public_key_})
                        : publish("3.0.0", "third client");
        EXPECT_EQ(next.status, 0) << c.killed_at << ": " << next.err;
        // Only the start of the output is compared, with the random suffixes masked: the recovery
        // notes come before the run's own report.
        EXPECT_TRUE(without_random_suffixes(next.out).starts_with(c.notes)) << c.killed_at << ": " << next.out;
        EXPECT_EQ(next.err, "") << c.killed_at;

        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        EXPECT_EQ(checked.status, 0) << c.killed_at << ": " << checked.err;
        EXPECT_TRUE(checked.out.starts_with("manifest.json: signed by this key, release serial " +
                                            std::to_string(c.serial) + ","))
            << c.killed_at << ": " << checked.out;
        // Walks the whole site for any temporary ".new-" file or a leftover publish record; none
        // may remain.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(site_)) {
            auto name = entry.path().filename().string();
            if (name.find(".new-") != std::string::npos || name == ".velmor-publish.pending") left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << c.killed_at;
    }
}

// A launcher release killed between its installer and its launcher manifest,
// and between that manifest and its signature (its third and fifth renames,
// counted as above): a launcher must never meet a launcher manifest that
// names a missing installer, or stay with one its signature does not cover.
TEST_F(VelmorRelease, ALauncherPublishKilledOnTheWayIsUndoneOrCompletedByTheNext) {
    struct Case {
        int killed_at;
        std::string notes;
        const char* launcher;  // the version the site names afterwards
    };
    // Killed at rename 3, the 1.5.0 installer is removed and 1.6.0 takes launcher serial 2. Killed
    // at rename 5, the 1.5.0 release is completed at serial 2 and 1.6.0 follows at 3.
    const Case cases[] = {
        {3, "Undid an interrupted publish: removed download/launcher/1.5.0\n", "1.6.0"},
        {5, "Completed an interrupted publish: wrote launcher.json, launcher.json.sig\n", "1.6.0"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(site_);
        ASSERT_EQ(publish("2.0.0", "client").status, 0);
        ASSERT_EQ(publish_launcher("1.4.0", "first installer").status, 0);
        const std::string installer = folder_ / "velmor-launcher-1.5.0-setup.exe";
        testing::write_bytes(installer, std::string(500'000, 'x'));
        auto killed = testing::run_program({VELMOR_STRACE_EXECUTABLE, "-o", "/dev/null", "-e", "trace=rename", "-e",
                                            "inject=rename:signal=KILL:when=" + std::to_string(c.killed_at),
                                            VELMOR_RELEASE_EXECUTABLE, "publish-launcher", "--site", site_.string(),
                                            "--installer", installer, "--version", "1.5.0", "--secret-key",
                                            secret_key_.string()});
        ASSERT_NE(killed.status, 0) << c.killed_at;

        auto next = publish_launcher("1.6.0", "third installer");
        EXPECT_EQ(next.status, 0) << c.killed_at << ": " << next.err;
        EXPECT_TRUE(without_random_suffixes(next.out).starts_with(c.notes)) << c.killed_at << ": " << next.out;
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        EXPECT_EQ(checked.status, 0) << c.killed_at << ": " << checked.err;
        EXPECT_NE(checked.out.find(std::string("launcher release serial ") + (c.killed_at == 5 ? "3" : "2") +
                                   ", launcher " + c.launcher + "\n"),
                  std::string::npos)
            << c.killed_at << ": " << checked.out;
    }
}

}  // namespace
}  // namespace velmor
