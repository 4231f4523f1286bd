#pragma once

// The server manifest, its version table and file entries, and the answer of
// the update check. The same records describe the site's manifest and the
// launcher's own copy of it, `manifest.json` in the game folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace velmor::update {

// Current version per distribution kind; only `standalone` is acted on.
struct LatestVersions {
    std::string standalone;
    std::optional<std::string> windows;
    std::optional<std::string> macos;
    std::optional<std::string> linux;
};

// One downloadable file of the manifest.
struct FileEntry {
    std::string os;
    std::string version;
    std::optional<std::string> url;
    std::uint64_t size = 0;
    // SHA-256 of the file as 64 lower-case hexadecimal digits.
    std::string hash;
    std::optional<std::string> changelog;
};

struct Manifest {
    LatestVersions latest;
    std::vector<FileEntry> files;
};

// The update check's answer, handed back unchanged to the download.
struct UpdateInfo {
    bool updateAvailable = false;
    std::string version;
    std::optional<FileEntry> file;
};

// The distribution kind that the launcher installs.
inline constexpr std::string_view standalone_kind = "standalone";

// The first entry of the standalone kind, in the manifest's order.
[[nodiscard]] std::optional<FileEntry> standalone_entry(const Manifest& manifest);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::LatestVersions> {
    using T = velmor::update::LatestVersions;
    static constexpr std::string_view name = "LatestVersions";
    static constexpr auto fields = std::tuple{
        field("standalone", &T::standalone),
        field("windows", &T::windows, Presence::Optional),
        field("macos", &T::macos, Presence::Optional),
        field("linux", &T::linux, Presence::Optional),
    };
};

template <>
struct velmor::record::Schema<velmor::update::FileEntry> {
    using T = velmor::update::FileEntry;
    static constexpr std::string_view name = "FileEntry";
    static constexpr auto fields = std::tuple{
        field("os", &T::os),
        field("version", &T::version),
        field("url", &T::url, Presence::Optional, WhenAbsent::Omit),
        field("size", &T::size),
        field("hash", &T::hash),
        field("changelog", &T::changelog, Presence::Optional),
    };
};

template <>
struct velmor::record::Schema<velmor::update::Manifest> {
    using T = velmor::update::Manifest;
    static constexpr std::string_view name = "Manifest";
    static constexpr auto fields = std::tuple{
        field("latest", &T::latest),
        field("files", &T::files),
    };
};

template <>
struct velmor::record::Schema<velmor::update::UpdateInfo> {
    using T = velmor::update::UpdateInfo;
    static constexpr std::string_view name = "UpdateInfo";
    static constexpr auto fields = std::tuple{
        field("updateAvailable", &T::updateAvailable),
        field("version", &T::version),
        field("file", &T::file, Presence::Optional),
    };
};
