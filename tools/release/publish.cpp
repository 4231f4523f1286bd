#include "publish.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "file_digest.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "signing_key.hpp"
#include "site_lock.hpp"
#include "update/manifest_signature.hpp"
#include "update/records.hpp"
#include "update/release_serial.hpp"
#include "platform/sha256.hpp"

namespace velmor::release {
namespace {

// The version is a path segment on the server and in the download address,
// which the launcher builds without escaping: only plain characters.
bool is_plain_version(std::string_view version) {
    return !version.empty() && version.front() != '.' && std::ranges::all_of(version, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == '+';
    });
}

struct SiteManifest {
    Json json = Json::object();
    std::optional<std::size_t> standalone_index;
    std::uint64_t serial = 0;
};

// The site's manifest as it stands, or an empty one for a site's first release.
std::expected<SiteManifest, std::string> current_manifest(const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    if (!text && text.error() == platform::ReadFailure::Missing) return SiteManifest{};
    if (!text) return std::unexpected("could not read " + file.string());
    auto json = record::parse_strict(*text);
    if (!json) return std::unexpected(file.string() + " does not read as a manifest: " + json.error());
    auto manifest = record::from_json<update::Manifest>(*json);
    if (!manifest) return std::unexpected(file.string() + " does not read as a manifest: " + manifest.error());
    if (!json->is_object())
        return std::unexpected(file.string() + " is a manifest in array form; write it as an object");

    SiteManifest current{.json = std::move(*json), .standalone_index = std::nullopt, .serial = 0};
    auto found = std::ranges::find(manifest->files, update::standalone_kind, &update::FileEntry::os);
    if (found != manifest->files.end()) current.standalone_index = found - manifest->files.begin();
    if (current.json.contains("releaseSerial")) {
        auto serial = update::manifest_release_serial(*text);
        if (!serial)
            return std::unexpected(file.string() + " has a release serial that does not read: " + serial.error());
        current.serial = *serial;
    }
    return current;
}

// Copies the client into a new file beside `target`, hashing it on the way.
std::expected<std::pair<platform::FileReplacement, FileDigest>, std::string> copy_client(
    const std::filesystem::path& client, const std::filesystem::path& target) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(client, error))
        return std::unexpected("no client file at " + client.string());
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return std::unexpected("could not create " + target.parent_path().string() + ": " + error.message());
    auto copy = platform::FileReplacement::begin(target);
    if (!copy) return std::unexpected("could not write " + target.string() + ": " + copy.error());

    std::ifstream in(client, std::ios::binary);
    platform::Sha256 hash;
    FileDigest digest;
    std::array<char, 1 << 16> piece{};
    while (in) {
        in.read(piece.data(), piece.size());
        std::string_view bytes(piece.data(), static_cast<std::size_t>(in.gcount()));
        hash.update(bytes);
        digest.size += bytes.size();
        if (auto appended = copy->append(bytes); !appended) {
            return std::unexpected("could not write " + target.string() + ": " + appended.error());
        }
    }
    if (in.bad() || !in.eof()) return std::unexpected("could not read " + client.string());
    digest.sha256 = hash.hex_digest();
    return std::pair{std::move(*copy), std::move(digest)};
}

void set_standalone_release(SiteManifest& manifest, const PublishCommand& command, const FileDigest& digest) {
    Json& latest = manifest.json["latest"];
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
                                                   .changelog = command.changelog});
    Json& files = manifest.json["files"];
    if (!files.is_array()) files = Json::array();
    if (manifest.standalone_index) {
        files[*manifest.standalone_index] = std::move(entry);
    } else {
        files.push_back(std::move(entry));
    }
    manifest.json["releaseSerial"] = manifest.serial + 1;
}

}  // namespace

std::expected<std::string, std::string> publish(const PublishCommand& command) {
    if (!is_plain_version(command.version)) {
        return std::unexpected("the version \"" + command.version +
                               "\" may hold only letters, digits and . - _ + and may not start with a dot");
    }
    auto key = SigningKey::load(command.secret_key);
    if (!key) return std::unexpected(key.error());
    auto public_key = key->public_key();
    if (!public_key) return std::unexpected(public_key.error());
    // Held to the end: the serial read here stays the last until this publish is done.
    auto lock = SiteLock::acquire(command.site);
    if (!lock) return std::unexpected(lock.error());
    const auto manifest_file = command.site / "manifest.json";
    auto manifest = current_manifest(manifest_file);
    if (!manifest) return std::unexpected(manifest.error());

    const auto relative = std::filesystem::path("download") / update::standalone_kind / command.version;
    const auto target = command.site / relative;
    auto copied = copy_client(command.client, target);
    if (!copied) return std::unexpected(copied.error());
    auto& [copy, digest] = *copied;
    std::error_code error;
    if (std::filesystem::exists(target, error)) {
        // A published version is never changed: launchers may hold its digest already.
        auto existing = digest_file(target);
        if (!existing) return std::unexpected(existing.error());
        if (existing->sha256 != digest.sha256) {
            return std::unexpected("version " + command.version + " is already published with other bytes (" +
                                   target.string() + "); publish this client under a new version");
        }
    } else if (auto committed = copy.commit(); !committed) {
        return std::unexpected("could not write " + target.string() + ": " + committed.error());
    }

    set_standalone_release(*manifest, command, digest);
    const std::string text = record::to_pretty_text(manifest->json);
    auto signature = key->sign(text);
    if (!signature) return std::unexpected(signature.error());
    if (auto verified = update::verify_manifest_signature(text, *signature, std::array{*public_key}); !verified) {
        return std::unexpected("the new signature does not verify: " + verified.error());
    }
    // The manifest lands before its signature: a launcher that reads the new
    // manifest with the old signature fetches both again once.
    if (auto written = platform::replace_file(manifest_file, text); !written) {
        return std::unexpected("could not write " + manifest_file.string() + ": " + written.error());
    }
    const auto signature_file = command.site / "manifest.json.sig";
    if (auto written = platform::replace_file(signature_file, *signature + "\n"); !written) {
        return std::unexpected("could not write " + signature_file.string() + ": " + written.error());
    }
    return "Published " + command.version + " with release serial " + std::to_string(manifest->serial + 1) + ": " +
           relative.string() + ", " + std::to_string(digest.size) + " bytes, SHA-256 " + digest.sha256;
}

}  // namespace velmor::release
