/*
 * Publishes a new launcher installer to the site folder. publish_launcher first refuses a
 * malformed version or notes text. start_publish then loads the key, takes the site's lock and
 * settles any earlier publish that was cut short. The current launcher manifest is read only after
 * the lock is held, so the version check and the new serial both rest on a manifest the lock keeps
 * still. The installer is then staged beside its download address, a new manifest is built from
 * its digest and signed, and land_publish puts both in place.
 */
#include "publish_launcher.hpp"

#include "changelog.hpp"
#include "platform/file_io.hpp"
#include "platform/http_client.hpp"
#include "publish_steps.hpp"
#include "update/launcher_release.hpp"
#include "update/launcher_version.hpp"

namespace velmor::release {
namespace {

// The launcher manifest's path with its first character dropped, used both as a name relative to
// the site folder and as the record name passed to signed_record.
constexpr std::string_view manifest_name = update::launcher_manifest_path.substr(1);

// The launcher release the site names now, if any.
std::expected<std::optional<update::LauncherRelease>, std::string> current_release(const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    // A missing manifest is not an error: it means no launcher is published yet, and the caller
    // then passes serial 0 to next_serial, so the first release gets serial 1.
    if (!text && text.error() == platform::ReadFailure::Missing) return std::nullopt;
    if (!text) return std::unexpected("could not read " + file.string());
    auto release = update::read_launcher_release(*text);
    if (!release) return std::unexpected(file.string() + " does not read as a launcher manifest: " + release.error());
    return *release;
}

// Refuses a version below the one published, or the published one written
// another way, which would name a second download for the same version.
std::expected<void, std::string> check_follows(const update::LauncherRelease& published, const std::string& version) {
    auto before = update::LauncherVersion::parse(published.version);
    auto next = update::LauncherVersion::parse(version);
    // Versions are compared as parsed values, not as strings, so the ordering follows
    // LauncherVersion's own rules.
    if (*next < *before) {
        return std::unexpected("version " + version + " is lower than " + published.version +
                               ", the launcher version published; launchers never go back to a lower one");
    }
    // The text comparison matters because stage_download builds the download address from
    // command.version exactly as written.
    if (*next == *before && version != published.version) {
        return std::unexpected("version " + version + " is the published " + published.version +
                               " written another way; write it as " + published.version);
    }
    // The same version in the same text passes here; stage_download then accepts it only if the
    // installer's bytes match the ones already published.
    return {};
}

}  // namespace

std::expected<std::string, std::string> publish_launcher(const PublishLauncherCommand& command) {
    // Everything that can be refused is, before the site folder is touched.
    if (auto version = update::LauncherVersion::parse(command.version); !version) {
        return std::unexpected(version.error());
    }
    if (command.notes) {
        if (auto utf8 = check_utf8_text(*command.notes, "the notes text"); !utf8) return std::unexpected(utf8.error());
    }
    // The lock is held in start until this function returns, so the manifest and serial read after
    // this point stay current until the publish lands.
    auto start = start_publish(command.secret_key, command.site);
    if (!start) return std::unexpected(start.error());
    const auto manifest_file = command.site / manifest_name;
    auto published = current_release(manifest_file);
    if (!published) return std::unexpected(published.error());
    if (*published) {
        if (auto follows = check_follows(**published, command.version); !follows) {
            return std::unexpected(follows.error());
        }
    }
    // The serial follows the published manifest's own serial, or 0 when there is none; next_serial
    // refuses to go past the largest 64-bit value.
    auto serial = next_serial(manifest_file, *published ? (*published)->releaseSerial : 0);
    if (!serial) return std::unexpected(serial.error());

    // The installer goes to download/<launcher_kind>/<version>. It is copied and hashed but not
    // yet in place, and a matching copy already at that address is flagged already_there.
    auto staged =
        stage_download(command.installer, start->lock,
                       std::filesystem::path("download") / update::launcher_kind / command.version, "installer");
    if (!staged) return std::unexpected(staged.error());
    const update::LauncherRelease release{.version = command.version,
                                          .size = staged->digest.size,
                                          .hash = staged->digest.sha256,
                                          .notes = command.notes,
                                          .releaseSerial = *serial};
    const std::string text = record::to_pretty_text(record::to_json(release));
    // The limit is checked on the exact text that will be signed and served, so a manifest larger
    // than whole_body_limit is refused here instead of being published.
    if (text.size() > platform::http::whole_body_limit) {
        return std::unexpected("the new launcher manifest would be " + std::to_string(text.size()) +
                               " bytes, more than the " + std::to_string(platform::http::whole_body_limit) +
                               " a launcher reads; shorten the notes");
    }
    auto files = signed_record(start->key, start->public_key, std::string(manifest_name), text);
    if (!files) return std::unexpected(files.error());
    // Until this call only the staged copy beside the target has been written; the served manifest
    // and signature are still untouched.
    if (auto landed = land_publish(start->lock, *staged, *files); !landed) return std::unexpected(landed.error());
    std::string summary;
    // Lines from settling an earlier interrupted publish come first in the summary, one per line.
    for (const auto& note : start->notes) summary += note + "\n";
    return summary + "Published launcher " + command.version + " with launcher release serial " +
           std::to_string(*serial) + ": " + staged->relative.string() + ", " + std::to_string(staged->digest.size) +
           " bytes, SHA-256 " + staged->digest.sha256;
}

}  // namespace velmor::release
