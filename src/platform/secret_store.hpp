#pragma once

// The desktop's secret store (on Linux the Secret Service: GNOME Keyring,
// KWallet and others), for one secret that the launcher keeps there.

#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace velmor::platform {

// A secret as the store names it: by schema and attributes, shown with a label.
struct SecretEntry {
    std::string schema;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string label;
};

// The secret stored under `item`'s schema and attributes. When there is none,
// `new_secret` is stored in the default collection first, and the answer is
// what the store holds afterwards, so that launchers racing to create it agree
// on one. The player is never prompted: a store that is absent, locked or has
// no default collection gives an error, and so does one that has not answered
// within `timeout`.
[[nodiscard]] std::expected<std::string, std::string> find_or_create_secret(const SecretEntry& item,
                                                                            const std::string& new_secret,
                                                                            std::chrono::milliseconds timeout);

}  // namespace velmor::platform
