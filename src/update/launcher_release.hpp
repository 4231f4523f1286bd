#pragma once

// The launcher's own release: the site serves the Windows installer at
// "/download/launcher/" + version and describes it in `launcher.json`, signed
// in `launcher.json.sig` exactly as `manifest.json` is (Base64 of an ECDSA
// P-256 signature over the file's exact bytes, by one of the release keys).
// The file is one record, read by the same record rules as the manifest:
//
//   {
//     "version": "1.4.0",
//     "size": 48213504,
//     "hash": "(SHA-256 of the installer, 64 lower-case hexadecimal digits)",
//     "notes": "Faster start" (or null),
//     "releaseSerial": 3
//   }
//
// Its release serial counts the launcher's releases alone, apart from the
// manifest's; update/launcher_release_trust.hpp holds the signature and serial
// rules, update/launcher_version.hpp the version's form and order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "update/records.hpp"

namespace velmor::update {

// Where the site serves the launcher manifest and its signature.
inline constexpr std::string_view launcher_manifest_path = "/launcher.json";
inline constexpr std::string_view launcher_signature_path = "/launcher.json.sig";
// The installer's kind: the first path segment of its download address.
inline constexpr std::string_view launcher_kind = "launcher";

struct LauncherRelease {
    std::string version;
    std::uint64_t size = 0;
    // SHA-256 of the installer as 64 lower-case hexadecimal digits.
    std::string hash;
    std::optional<std::string> notes;
    std::uint64_t releaseSerial = 0;
};

// Reads the launcher manifest's text by the record rules; a version that is no
// launcher version or a hash that is no SHA-256 in hexadecimal does not read.
// The error is the reader's description.
[[nodiscard]] std::expected<LauncherRelease, std::string> read_launcher_release(std::string_view text);

// The installer as a file entry of kind "launcher", for the download machinery
// that fetches "/download/" + os + "/" + version and checks size and hash.
[[nodiscard]] FileEntry installer_entry(const LauncherRelease& release);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::LauncherRelease> {
    using T = velmor::update::LauncherRelease;
    static constexpr std::string_view name = "LauncherRelease";
    static constexpr auto fields = std::tuple{
        field("version", &T::version),
        field("size", &T::size),
        field("hash", &T::hash),
        field("notes", &T::notes, Presence::Optional),
        field("releaseSerial", &T::releaseSerial),
    };
};
