// velmor-release run as a studio runs it: a real process on real folders.
// Its signatures are checked here with OpenSSL directly, apart from the
// launcher's own verification.

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>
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

ProgramResult release(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VELMOR_RELEASE_EXECUTABLE);
    return testing::run_program(arguments);
}

std::string last_line(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

// Whether the secret key's public half signed `message`, checked with OpenSSL's
// own DER reading and Base64 decoding.
bool openssl_verifies(const std::filesystem::path& secret_key, const std::string& message, std::string signature) {
    std::string pem = testing::read_bytes(secret_key);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    while (!signature.empty() && signature.back() == '\n') signature.pop_back();
    unsigned char raw[66] = {};
    if (!key || signature.size() != 88 ||
        EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(signature.data()), 88) != 66) {
        return false;
    }
    ECDSA_SIG* pair = ECDSA_SIG_new();
    ECDSA_SIG_set0(pair, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int der_size = i2d_ECDSA_SIG(pair, &der);
    ECDSA_SIG_free(pair);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool verified = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(der_size),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    OPENSSL_free(der);
    return verified;
}

class VelmorRelease : public ::testing::Test {
protected:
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
        std::vector<std::string> arguments{"publish",   "--site", site_.string(), "--client",          client.string(),
                                           "--version", version,  "--secret-key", secret_key_.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return release(arguments);
    }

    ProgramResult publish_launcher(const std::string& version, const std::string& installer_bytes,
                               std::vector<std::string> more = {}) {
        const auto installer = folder_ / ("velmor-launcher-" + version + "-setup.exe");
        testing::write_bytes(installer, installer_bytes);
        std::vector<std::string> arguments{
            "publish-launcher", "--site",  site_.string(), "--installer", installer.string(), "--version",
            version,            "--secret-key", secret_key_.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return release(arguments);
    }

    TemporaryFolder folder_{"release-tool"};
    std::filesystem::path secret_key_ = folder_ / "studio.key";
    std::filesystem::path site_ = folder_ / "site";
    std::string public_key_;
};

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
    EXPECT_TRUE(openssl_verifies(secret_key_, manifest, testing::read_bytes(site_ / "manifest.json.sig")));
    EXPECT_FALSE(openssl_verifies(secret_key_, manifest + " ", testing::read_bytes(site_ / "manifest.json.sig")));
}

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
    EXPECT_NE(testing::read_bytes(site_ / "manifest.json").find("\"releaseSerial\": 2"), std::string::npos);
}

TEST_F(VelmorRelease, RefusesBadInputWithAClearText) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::string usage_head = "usage: velmor-release keygen --secret-key FILE\n";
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
            EXPECT_EQ(result.err.substr(0, c.err.size() + usage_head.size()), c.err + usage_head) << c.name;
        } else {
            EXPECT_EQ(result.err, c.err) << c.name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(site_)) << "nothing was published";
}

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

    TemporaryFolder other("other-key");
    auto other_key = last_line(release({"keygen", "--secret-key", (other / "other.key").string()}).out);
    auto foreign = release({"verify", "--site", site_.string(), "--public-key", other_key});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.err,
              "velmor-release: manifest.json.sig does not verify manifest.json: no trusted release key signed it\n");
}

// Two publishes into one folder at once, as two studio machines sharing a
// mounted site would run them: each must land whole under a serial of its own.
TEST_F(VelmorRelease, PublishesRunAtOnceTakeTurnsAndEachLandsUnderASerialOfItsOwn) {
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
            serials.insert(result.out.substr(at + 15, result.out.find(':', at) - at - 15));
        }
        EXPECT_EQ(serials, (std::set<std::string>{std::to_string(2 * round + 1), std::to_string(2 * round + 2)}))
            << "round " << round;
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        ASSERT_EQ(checked.status, 0) << "round " << round << ": " << checked.err;
        EXPECT_TRUE(checked.out.starts_with("manifest.json: signed by this key, release serial " +
                                            std::to_string(2 * round + 2) + ", latest standalone "))
            << "round " << round << ": " << checked.out;
        versions.insert({first, second});
    }
    auto published = testing::folder_entries(site_ / "download/standalone");
    EXPECT_EQ(std::set<std::string>(published.begin(), published.end()), versions);
}

TEST_F(VelmorRelease, PublishLauncherSignsALauncherManifestOfItsOwnThatTheLauncherAccepts) {
    ASSERT_EQ(publish("2.3.1", "client").status, 0);
    const std::string client_manifest = testing::read_bytes(site_ / "manifest.json");

    auto published = publish_launcher("1.4.0", "installer bytes", {"--notes", "Faster start"});
    ASSERT_EQ(published.status, 0) << published.err;
    const std::string digest = sha256_hex("installer bytes");
    const std::string text = testing::read_bytes(site_ / "launcher.json");
    EXPECT_EQ(text, "{\n  \"version\": \"1.4.0\",\n  \"size\": 15,\n  \"hash\": \"" + digest +
                        "\",\n  \"notes\": \"Faster start\",\n  \"releaseSerial\": 1\n}");
    EXPECT_EQ(published.out, "Published launcher 1.4.0 with launcher release serial 1: download/launcher/1.4.0, 15 "
                             "bytes, SHA-256 " +
                                 digest + "\n");
    EXPECT_EQ(testing::read_bytes(site_ / "download/launcher/1.4.0"), "installer bytes");
    const std::string signature = testing::read_bytes(site_ / "launcher.json.sig");
    EXPECT_TRUE(openssl_verifies(secret_key_, text, signature));
    auto accepted = update::verify_launcher_release(text, signature, std::array{public_key_}, 1);
    EXPECT_EQ(accepted ? accepted->version : accepted.error(), "1.4.0");
    EXPECT_EQ(testing::read_bytes(site_ / "manifest.json"), client_manifest) << "the client's serial is its own";

    // Numbers compare as numbers: 1.10.0 follows 1.4.0.
    auto next = publish_launcher("1.10.0", "newer installer");
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_NE(testing::read_bytes(site_ / "launcher.json").find("\"notes\": null,\n  \"releaseSerial\": 2\n}"),
              std::string::npos);
    auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
    EXPECT_EQ(checked.status, 0) << checked.err;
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
    const std::string not_a_version = "\" is not one to four numbers from 0 to 65535 separated by dots\n";
    const Case cases[] = {
        {"a lower version", "1.3.9", "older installer", {},
         "version 1.3.9 is lower than 1.4.0, the launcher version published; launchers never go back to a lower one\n"},
        {"the published version written another way", "1.4", "first installer", {},
         "version 1.4 is the published 1.4.0 written another way; write it as 1.4.0\n"},
        {"the published version with other bytes", "1.4.0", "other installer", {},
         "version 1.4.0 is already published with other bytes (" + (site_ / "download/launcher/1.4.0").string() +
             "); publish this installer under a new version\n"},
        {"a version no version resource holds", "1.4.0-rc1", "x", {}, "the version \"1.4.0-rc1" + not_a_version},
        {"a version that climbs out of the folder", "../1.5", "x", {}, "the version \"../1.5" + not_a_version},
    };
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
    EXPECT_NE(testing::read_bytes(site_ / "launcher.json").find("\"releaseSerial\": 2"), std::string::npos);

    // A launcher manifest that cannot be followed.
    const std::string hash = sha256_hex("first installer");
    testing::write_bytes(site_ / "launcher.json", R"({"version": "1.4.0", "size": 15, "hash": ")" + hash +
                                                      R"(", "releaseSerial": 18446744073709551615})");
    auto last = publish_launcher("1.5.0", "x");
    EXPECT_EQ(last.err, "velmor-release: " + (site_ / "launcher.json").string() +
                            " has release serial 18446744073709551615, the highest there is: no release can follow it\n");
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
    for (const auto& c : cases) {
        c.change();
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        EXPECT_EQ(checked.status, 1) << c.name;
        EXPECT_EQ(checked.err, "velmor-release: " + c.problem + "\n") << c.name;
        testing::write_bytes(site_ / "download/launcher/1.4.0", "installer bytes");
        testing::write_bytes(site_ / "launcher.json", text);
        testing::write_bytes(site_ / "launcher.json.sig", signature);
    }
    auto foreign = release({"verify", "--site", site_.string(), "--public-key", other_key});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_EQ(foreign.err,
              "velmor-release: manifest.json.sig does not verify manifest.json: no trusted release key signed it\n");
}

// A launcher release published while a client release is, and twice at once:
// the site's lock makes them take turns, so each lands whole and the launcher
// manifest's serial is never given twice.
TEST_F(VelmorRelease, PublishLauncherTakesTurnsWithOtherPublishes) {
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
            serials.insert(result.out.substr(at + 24, result.out.find(':', at) - at - 24));
        }
        EXPECT_EQ(serials, (std::set<std::string>{std::to_string(2 * round + 1), std::to_string(2 * round + 2)}))
            << "round " << round;
        auto checked = release({"verify", "--site", site_.string(), "--public-key", public_key_});
        ASSERT_EQ(checked.status, 0) << "round " << round << ": " << checked.err;
    }
}

}  // namespace
}  // namespace velmor
