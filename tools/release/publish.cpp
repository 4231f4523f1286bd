/*
 * Publishes a client release into the site folder. publish refuses a bad version or changelog
 * before touching the site. Then, with what start_publish gives, it reads the current manifest and
 * stages the client download. It edits the parsed manifest JSON in place, so fields this code does
 * not model are kept. It caps the manifest's size, signs it, and hands the staged download and the
 * signed files to land_publish. The summary it returns holds the notes from start_publish and one
 * line about the release.
 */
#include "publish.hpp"

#include <algorithm>

#include "changelog.hpp"
#include "platform/file_io.hpp"
#include "platform/http_client.hpp"
#include "publish_steps.hpp"
#include "update/records.hpp"
#include "update/release_serial.hpp"

namespace velmor::release {
namespace {

// The version is a path segment on the server and in the download address,
// which the launcher builds without escaping: only plain characters.
bool is_plain_version(std::string_view version) {
    // For example, "1.4.0+build-2" passes, while ".1", "1/2", "1 0" and the empty string are
    // refused. A leading dot is refused, so the segment can never be "." or "..".
    return !version.empty() && version.front() != '.' && std::ranges::all_of(version, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == '+';
    });
}

// json is the manifest as parsed, standalone_index is the position of its client entry if it has
// one, and serial is the release serial it holds, 0 when there is none.
struct SiteManifest {
    Json json = Json::object();
    std::optional<std::size_t> standalone_index;
    std::uint64_t serial = 0;
};

// The site's manifest as it stands, or an empty one for a site's first release.
std::expected<SiteManifest, std::string> current_manifest(const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    // With no manifest yet, this gives an empty object, no client entry and serial 0.
    if (!text && text.error() == platform::ReadFailure::Missing) return SiteManifest{};
    if (!text) return std::unexpected("could not read " + file.string());
    auto json = record::parse_strict(*text);
    if (!json) return std::unexpected(file.string() + " does not read as a manifest: " + json.error());
    // Reading into the typed manifest only validates it; all edits are made on json.
    auto manifest = record::from_json<update::Manifest>(*json);
    if (!manifest) return std::unexpected(file.string() + " does not read as a manifest: " + manifest.error());
    // Refused because the edits below index the manifest by key.
    if (!json->is_object())
        return std::unexpected(file.string() + " is a manifest in array form; write it as an object");

    SiteManifest current{.json = std::move(*json), .standalone_index = std::nullopt, .serial = 0};
    auto found = std::ranges::find(manifest->files, update::standalone_kind, &update::FileEntry::os);
    // Only the first entry of the client kind is recorded, and only that entry is replaced later.
    if (found != manifest->files.end()) current.standalone_index = found - manifest->files.begin();
    if (current.json.contains("releaseSerial")) {
        auto serial = update::manifest_release_serial(*text);
        if (!serial)
            return std::unexpected(file.string() + " has a release serial that does not read: " + serial.error());
        current.serial = *serial;
    }
    return current;
}

void set_standalone_release(SiteManifest& manifest, const PublishCommand& command,
                            const std::optional<std::string>& changelog, const FileDigest& digest) {
    Json& latest = manifest.json["latest"];
    // A "latest" that is already an object keeps its other entries; only the client's version
    // changes.
    if (latest.is_object()) {
        latest["standalone"] = command.version;
    } else {
        // A first release, or a version table in array form: written anew as an object.
        auto versions = record::from_json<update::LatestVersions>(latest).value_or(update::LatestVersions{});
        versions.standalone = command.version;
        latest = record::to_json(versions);
    }
    Json entry = record::to_json(update::FileEntry{.os = std::string(update::standalone_kind),
                                                   .version = command.version,
                                                   .url = std::nullopt,
                                                   .size = digest.size,
                                                   .hash = digest.sha256,
                                                   .changelog = changelog});
    Json& files = manifest.json["files"];
    if (!files.is_array()) files = Json::array();
    if (manifest.standalone_index) {
        // Replacing the entry in place keeps its position among the files.
        files[*manifest.standalone_index] = std::move(entry);
    } else {
        files.push_back(std::move(entry));
    }
    // The serial rises by one from the one read, for example from 41 to 42, or from 0 to 1 on a
    // first release.
    manifest.json["releaseSerial"] = manifest.serial + 1;
}

}  // namespace

std::expected<std::string, std::string> publish(const PublishCommand& command) {
    // Everything that can be refused is, before the site folder is touched.
    if (!is_plain_version(command.version)) {
        return std::unexpected("the version \"" + command.version +
                               "\" may hold only letters, digits and . - _ + and may not start with a dot");
    }
    auto changelog = read_changelog(command);
    if (!changelog) return std::unexpected(changelog.error());
    // start_publish supplies the site lock, the signing key, its public key and the notes that
    // lead the summary.
    auto start = start_publish(command.secret_key, command.site);
    if (!start) return std::unexpected(start.error());
    const auto manifest_file = command.site / "manifest.json";
    auto manifest = current_manifest(manifest_file);
    if (!manifest) return std::unexpected(manifest.error());
    // next_serial runs before anything is staged, so a problem with the serial is reported first.
    auto serial = next_serial(manifest_file, manifest->serial);
    if (!serial) return std::unexpected(serial.error());

    auto staged =
        stage_download(command.client, start->lock,
                       std::filesystem::path("download") / update::standalone_kind / command.version, "client");
    if (!staged) return std::unexpected(staged.error());
    const FileDigest& digest = staged->digest;

    set_standalone_release(*manifest, command, *changelog, digest);
    const std::string text = record::to_pretty_text(manifest->json);
    // This is the same limit read_changelog puts on a changelog file, applied here to the whole
    // manifest text before it is signed.
    if (text.size() > platform::http::whole_body_limit) {
        return std::unexpected("the new manifest would be " + std::to_string(text.size()) + " bytes, more than the " +
                               std::to_string(platform::http::whole_body_limit) +
                               " a launcher reads; shorten the changelog");
    }
    auto files = signed_record(start->key, start->public_key, "manifest.json", text);
    if (!files) return std::unexpected(files.error());
    if (auto landed = land_publish(start->lock, *staged, *files); !landed) return std::unexpected(landed.error());
    std::string summary;
    // The notes from start_publish come first, one per line, before the line about the release.
    for (const auto& note : start->notes) summary += note + "\n";
    return summary + "Published " + command.version + " with release serial " + std::to_string(*serial) + ": " +
           staged->relative.string() + ", " + std::to_string(digest.size) + " bytes, SHA-256 " + digest.sha256;
}

}  // namespace velmor::release
