#pragma once

// Whether a launcher may act on the site's launcher manifest: signed by one of
// its release keys, and with a release serial not below the highest it
// accepted before, which it keeps in `launcher-release-serial` in the game
// folder, apart from the client's `release-serial`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "update/launcher_release.hpp"

namespace velmor::update {

inline constexpr std::string_view accepted_launcher_serial_name = "launcher-release-serial";

// The launcher manifest as a launcher may act on it: one of `release_keys`
// (each in the build setting's form) signed exactly `text`, it reads, and its
// serial is not below `highest_accepted_serial`. The error is a whole text
// for the launcher log, "Failed to verify launcher manifest: ..." or
// "Failed to parse launcher manifest: ...".
[[nodiscard]] std::expected<LauncherRelease, std::string> verify_launcher_release(
    std::string_view text, std::string_view signature_text, std::span<const std::string> release_keys,
    std::uint64_t highest_accepted_serial);

// The highest launcher serial accepted before; 0 when none was, or the file does not read.
[[nodiscard]] std::uint64_t highest_accepted_launcher_serial(const std::filesystem::path& game_folder);

// Replaces the file whole with `serial`; the error is the system's description.
[[nodiscard]] std::expected<void, std::string> record_accepted_launcher_serial(
    const std::filesystem::path& game_folder, std::uint64_t serial);

}  // namespace velmor::update
