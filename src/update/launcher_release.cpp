/*
 * Reads the launcher manifest by the record rules, adds checks on the version and hash, and turns
 * the result into the file entry that the installer's download uses.
 */
#include "update/launcher_release.hpp"

#include <algorithm>

#include "update/launcher_version.hpp"

namespace velmor::update {
namespace {

// Exactly 64 characters, digits or a to f only; upper-case hexadecimal does not pass.
bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::expected<LauncherRelease, std::string> read_launcher_release(std::string_view text) {
    auto release = record::from_text<LauncherRelease>(text);
    if (!release) return std::unexpected(release.error());
    // Only whether the version parses matters here; the parsed value is dropped.
    if (auto version = LauncherVersion::parse(release->version); !version) return std::unexpected(version.error());
    if (!is_sha256_hex(release->hash)) {
        return std::unexpected("the hash \"" + release->hash + "\" is not 64 lower-case hexadecimal digits");
    }
    return release;
}

FileEntry installer_entry(const LauncherRelease& release) {
    // `os` carries "launcher", so an address made from `os` and `version` reads
    // "/download/launcher/" + version.
    return FileEntry{.os = std::string(launcher_kind),
                     .version = release.version,
                     .url = std::nullopt,
                     .size = release.size,
                     .hash = release.hash,
                     .changelog = release.notes};
}

}  // namespace velmor::update
