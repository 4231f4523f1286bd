#include "platform/secret_store.hpp"

#include <memory>
#include <optional>

#include <windows.h>
#include <wincred.h>

#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {
namespace {

// The Credential Manager names a generic credential by one text: the schema
// followed by the attributes, in their order.
std::wstring target_name(const SecretEntry& item) {
    std::string name = item.schema;
    for (const auto& [key, value] : item.attributes) name += "/" + key + "=" + value;
    return windows::widen(name);
}

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};
using OwnedCredential = std::unique_ptr<CREDENTIALW, CredentialFree>;

// The stored secret, nothing when there is none, or the error.
std::expected<std::optional<std::string>, std::string> read_secret(const std::wstring& target) {
    CREDENTIALW* found = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_NOT_FOUND) return std::nullopt;
        return std::unexpected("reading the Credential Manager failed: " +
                               describe_system_error(static_cast<int>(error)));
    }
    OwnedCredential credential(found);
    if (credential->CredentialBlobSize == 0) return std::unexpected(std::string("the stored secret is not a text"));
    return std::string(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
}

}  // namespace

// The Credential Manager is part of the player's session: it never prompts
// and answers at once, so there is no timeout to watch.
std::expected<std::string, std::string> find_or_create_secret(const SecretEntry& item, const std::string& new_secret,
                                                              std::chrono::milliseconds) {
    std::wstring target = target_name(item);
    auto found = read_secret(target);
    if (!found) return std::unexpected(found.error());
    if (*found) return std::move(**found);

    std::wstring label = windows::widen(item.label);
    std::wstring user = windows::widen(item.schema);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = label.data();
    credential.CredentialBlobSize = static_cast<DWORD>(new_secret.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(new_secret.data()));
    // Roams with the player's profile, as the characters file it unlocks does.
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user.data();
    if (!::CredWriteW(&credential, 0)) {
        return std::unexpected("storing the secret failed: " +
                               describe_system_error(static_cast<int>(::GetLastError())));
    }
    auto stored = read_secret(target);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(std::string("the stored secret cannot be found again"));
    return std::move(**stored);
}

}  // namespace velmor::platform
