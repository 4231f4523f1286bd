#pragma once

// The two records the launcher keeps for the player: its settings and its
// saved characters. The host stores them as the page gives them.

#include <cstdint>
#include <string>

#include "foundation/record.hpp"

namespace velmor::store {

// The player's settings; a default-constructed Config is the default record.
struct Config {
    bool closeOnLaunch = false;
    bool autoUpdate = true;
    std::uint8_t closeDelay = 5;  // seconds between a launch and closing the window
};

// One saved character. Every text is opaque to the host, the password cipher
// text included; the page stores that text under the JSON name "passwordHash",
// although it is no hash.
struct Character {
    std::string id;
    std::string username;
    std::string passwordCipherText;
    bool quickLaunch = false;
    std::string createdAt;

    friend bool operator==(const Character&, const Character&) = default;
};

}  // namespace velmor::store

template <>
struct velmor::record::Schema<velmor::store::Config> {
    static constexpr std::string_view name = "Config";
    static constexpr auto fields = std::tuple{
        field("closeOnLaunch", &store::Config::closeOnLaunch),
        field("autoUpdate", &store::Config::autoUpdate),
        field("closeDelay", &store::Config::closeDelay, Presence::Defaulted),
    };
};

template <>
struct velmor::record::Schema<velmor::store::Character> {
    static constexpr std::string_view name = "Character";
    static constexpr auto fields = std::tuple{
        field("id", &store::Character::id),
        field("username", &store::Character::username),
        field("passwordHash", &store::Character::passwordCipherText),
        field("quickLaunch", &store::Character::quickLaunch),
        field("createdAt", &store::Character::createdAt),
    };
};
