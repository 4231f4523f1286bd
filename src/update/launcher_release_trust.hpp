#pragma once

// Whether a launcher may act on the site's launcher manifest: signed by one of
// its release keys, and with a release serial not below the highest it
// accepted before, nor that serial with other bytes. The launcher keeps that
// serial and the accepted manifest's SHA-256 in `launcher-release-serial` in
// the game folder (update/files.hpp), apart from the client's.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "update/launcher_release.hpp"

namespace velmor::update {

// The launcher manifest when one of `release_keys` (each in the build
// setting's form) signed exactly `text` and it reads; its serial is not judged.
// The error is a whole text for the launcher log, "Failed to verify launcher
// manifest: ..." or "Failed to parse launcher manifest: ...".
[[nodiscard]] std::expected<LauncherRelease, std::string> verify_launcher_release(
    std::string_view text, std::string_view signature_text, std::span<const std::string> release_keys);

// The launcher manifest as a launcher may act on it: verified as above, and
// its serial accepted by the serial rules, a higher one then recorded in the
// game folder. The error is a whole text for the launcher log, as above or
// "Failed to record launcher release serial: ...".
[[nodiscard]] std::expected<LauncherRelease, std::string> accept_launcher_release(
    const std::filesystem::path& game_folder, std::string_view text, std::string_view signature_text,
    std::span<const std::string> release_keys);

}  // namespace velmor::update
