// The stored-password key against a real Secret Service. Every test runs on a
// private session bus (tests/support/private-keyring.sh), which says through
// VELMOR_TEST_KEYRING what the bus offers.

#include "store/credential_key.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/commands.hpp"
#include "support/inline_threads.hpp"

namespace velmor::store {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view built_in = "BUILT-IN-TEST-PASSPHRASE";
const std::string attributes = "application com.velmor.launcher purpose stored-passwords";

std::string keyring_mode() {
    const char* mode = std::getenv("VELMOR_TEST_KEYRING");
    return mode != nullptr ? mode : "";
}

// The command's standard output, its status checked.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return "<popen failed>";
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) output.append(buffer.data(), got);
    int status = ::pclose(pipe.release());
    EXPECT_EQ(status, 0) << command;
    return output;
}

// What `secret-tool search --all` says about the launcher's items, one block per item.
std::vector<std::string> stored_items() {
    std::string listing = run("secret-tool search --all " + attributes + " 2>&1");
    std::vector<std::string> items;
    for (std::size_t at = listing.find('['); at != std::string::npos;) {
        std::size_t next = listing.find("\n[", at);
        items.push_back(listing.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return items;
}

class UnlockedKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (keyring_mode() != "unlocked") GTEST_SKIP() << "needs the unlocked keyring of private-keyring.sh";
    }
};

TEST_F(UnlockedKeyring, TheCommandCreatesTheKeyOnFirstNeedAndLaterCallsReuseIt) {
    bridge::CommandTable table;
    register_commands(table, LauncherContext{.credential_passphrase = std::string(built_in)});
    testing::InlineThreads threads;
    const auto* command = table.find("get_credential_key");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runs_on, bridge::RunsOn::Background);
    auto answer = command->run(Json::object(), threads, {});
    ASSERT_TRUE(answer) << answer.error();
    ASSERT_EQ(answer->size(), 2U);
    EXPECT_EQ(answer->begin().key(), "key");
    EXPECT_EQ((*answer)["source"], "keyring");
    std::string key = (*answer)["key"];
    // 32 random bytes in Base64.
    EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9+/]{43}="))) << key;

    auto items = stored_items();
    ASSERT_EQ(items.size(), 1U);
    for (const auto* line :
         {"label = Velmor Launcher stored passwords\n", "schema = com.velmor.launcher.CredentialKey\n",
          "attribute.application = com.velmor.launcher\n", "attribute.purpose = stored-passwords\n"}) {
        EXPECT_NE(items[0].find(line), std::string::npos) << line << " missing from\n" << items[0];
    }
    EXPECT_EQ(run("secret-tool lookup " + attributes), key);

    for (int start = 0; start < 2; ++start) {
        auto again = credential_key(built_in);
        EXPECT_EQ(again.key, key);
        EXPECT_EQ(again.source, "keyring");
    }
    EXPECT_EQ(stored_items().size(), 1U);
}

TEST_F(UnlockedKeyring, AKeyAlreadyInTheKeyringIsUsedAsItIs) {
    run("printf 'a key from an earlier start' | secret-tool store --label=Earlier "
        "xdg:schema com.velmor.launcher.CredentialKey " +
        attributes);
    auto key = credential_key(built_in);
    EXPECT_EQ(key.key, "a key from an earlier start");
    EXPECT_EQ(key.source, "keyring");
    EXPECT_EQ(stored_items().size(), 1U);
}

TEST_F(UnlockedKeyring, LaunchersStartingTogetherSettleOnOneKey) {
    std::vector<std::future<CredentialKey>> starts;
    for (int launcher = 0; launcher < 4; ++launcher) {
        starts.push_back(std::async(std::launch::async, [] { return credential_key(built_in); }));
    }
    std::vector<std::string> keys;
    for (auto& start : starts) keys.push_back(start.get().key);
    for (const auto& key : keys) EXPECT_EQ(key, keys[0]);
    EXPECT_EQ(credential_key(built_in).key, keys[0]) << "a later start uses the same key";
}

// Opening a locked keyring would prompt the player; the key stays where it is
// and the built-in passphrase stands in until the keyring is open again.
TEST_F(UnlockedKeyring, ALockedKeyringIsLeftAloneAndTheBuiltInPassphraseStandsIn) {
    auto key = credential_key(built_in);
    ASSERT_EQ(key.source, "keyring");
    run("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
        "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" >/dev/null");

    // A long time limit: the answer must come from the keyring, not from giving up on it.
    auto locked = platform::find_or_create_secret(credential_key_item(), "another key", 60s);
    EXPECT_EQ(locked, std::unexpected(std::string("the keyring that holds the secret is locked")));
    auto fallback = credential_key(built_in);
    EXPECT_EQ(fallback.key, built_in);
    EXPECT_EQ(fallback.source, "built-in");
    EXPECT_EQ(stored_items().size(), 1U);
}

// Without a usable keyring the answer comes at once (not by waiting out the
// time limit) and nothing is stored; the reason goes to standard error.
TEST(KeyringFallback, WithoutAUsableKeyringTheBuiltInPassphraseIsUsed) {
    struct Case {
        std::string_view mode;
        std::string_view reason;
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"no-bus", "there is no session bus", 60s},
        {"absent", "no Secret Service answered: ", 60s},
        // Making the first keyring needs the player's password: a prompt.
        {"no-keyring", "the Secret Service has no default keyring", 60s},
        {"unresponsive", "the Secret Service did not answer within 300 ms", 300ms},
    };
    auto mode = keyring_mode();
    const Case* found = nullptr;
    for (const auto& c : cases) found = c.mode == mode ? &c : found;
    if (found == nullptr) GTEST_SKIP() << "needs a fallback mode of private-keyring.sh";

    auto secret = platform::find_or_create_secret(credential_key_item(), "new key", found->timeout);
    ASSERT_FALSE(secret) << *secret;
    EXPECT_TRUE(secret.error().starts_with(found->reason)) << secret.error();

    ::testing::internal::CaptureStderr();
    auto key = credential_key(built_in, found->timeout);
    std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(key.key, built_in);
    EXPECT_EQ(key.source, "built-in");
    EXPECT_TRUE(diagnostics.starts_with("Stored passwords use the built-in passphrase: ")) << diagnostics;
}

}  // namespace
}  // namespace velmor::store
