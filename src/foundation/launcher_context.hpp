#pragma once

// Where the launcher keeps its files and whom it talks to. Settled once at
// start by the host and handed to every subsystem's command registration, so
// that no subsystem looks up a folder or a build setting of its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

// The folder that holds the launcher's files under the player's settings and
// data folders (and, on Windows, its web view's profile).
inline constexpr std::string_view launcher_folder_name = "VelmorLauncher";

struct LauncherContext {
    // Settings and saved characters.
    std::filesystem::path data_folder{};
    // The game client, the installed version's manifest and the launcher log;
    // also the game client's working folder.
    std::filesystem::path game_folder{};
    // Folders searched for a bundled Java runtime, in this order.
    std::vector<std::filesystem::path> java_runtime_folders{};
    // The game site's origin: manifest, client downloads, news.
    std::string site_url{};
    // The studio's public keys, in the build setting's form: the site's manifest
    // counts only when one of them signed it. Empty: it is taken unsigned.
    std::vector<std::string> release_keys{};
    // A second origin the page may reach.
    std::string data_host{};
    // The passphrase of stored passwords when the keyring holds no key of the player's.
    std::string credential_passphrase{};
    // A PEM file trusted for https in place of the system's certificate
    // authorities; the launcher leaves it unset, tests point it at their own site.
    std::optional<std::filesystem::path> certificate_authorities{};
};

}  // namespace velmor
