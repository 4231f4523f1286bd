#pragma once

// The key from which the page encrypts stored passwords: the player's own,
// kept in the desktop keyring, or the built-in passphrase when there is none.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "platform/secret_store.hpp"

namespace velmor::store {

struct CredentialKey {
    std::string key;
    std::string source;  // "keyring" or "built-in"
};

// Start-up waits for the key, so a keyring that does not answer may cost this much.
inline constexpr std::chrono::milliseconds keyring_timeout{3000};

// Where the key lives in the keyring.
[[nodiscard]] platform::SecretEntry credential_key_item();

// The keyring's key, created there on first need (32 random bytes in Base64);
// the built-in passphrase when no keyring answers in time, or it is locked.
[[nodiscard]] CredentialKey credential_key(std::string_view built_in_passphrase,
                                           std::chrono::milliseconds timeout = keyring_timeout);

}  // namespace velmor::store

template <>
struct velmor::record::Schema<velmor::store::CredentialKey> {
    static constexpr std::string_view name = "CredentialKey";
    static constexpr auto fields = std::tuple{
        field("key", &store::CredentialKey::key),
        field("source", &store::CredentialKey::source),
    };
};
