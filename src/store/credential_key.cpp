/*
 * Finds the key for stored passwords. A fresh random 32-byte value is offered to the keyring,
 * which keeps it on first use and otherwise gives back the one already stored. Any failure falls
 * back to the caller's built-in passphrase, and the result names which source it came from.
 */
#include "store/credential_key.hpp"

#include <array>
#include <cstddef>
#include <cstdio>

#include "foundation/base64.hpp"
#include "platform/random.hpp"

namespace velmor::store {

platform::SecretEntry credential_key_item() {
    return {
        .schema = "com.velmor.launcher.CredentialKey",
        .attributes = {{"application", "com.velmor.launcher"}, {"purpose", "stored-passwords"}},
        .label = "Velmor Launcher stored passwords",
    };
}

namespace {

std::expected<std::string, std::string> keyring_key(std::chrono::milliseconds timeout) {
    std::array<std::byte, 32> bytes{};
    // The random bytes are drawn before the keyring is asked, so a failing random source also ends
    // in the built-in passphrase.
    if (auto filled = platform::fill_random(bytes); !filled) {
        return std::unexpected("no random bytes for a new key: " + filled.error());
    }
    return platform::find_or_create_secret(credential_key_item(), to_base64(bytes), timeout);
}

}  // namespace

CredentialKey credential_key(std::string_view built_in_passphrase, std::chrono::milliseconds timeout) {
    auto key = keyring_key(timeout);
    if (key) return {.key = std::move(*key), .source = "keyring"};
    std::fprintf(stderr, "Stored passwords use the built-in passphrase: %s\n", key.error().c_str());
    return {.key = std::string(built_in_passphrase), .source = "built-in"};
}

}  // namespace velmor::store
