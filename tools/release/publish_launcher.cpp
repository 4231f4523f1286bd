#include "publish_launcher.hpp"

#include <array>
#include <limits>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/http_client.hpp"
#include "signing_key.hpp"
#include "site_download.hpp"
#include "site_lock.hpp"
#include "update/launcher_release.hpp"
#include "update/launcher_version.hpp"
#include "update/manifest_signature.hpp"

namespace velmor::release {
namespace {

constexpr std::string_view manifest_name = update::launcher_manifest_path.substr(1);
constexpr std::string_view signature_name = update::launcher_signature_path.substr(1);

// The launcher release the site names now, if any.
std::expected<std::optional<update::LauncherRelease>, std::string> current_release(
    const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    if (!text && text.error() == platform::ReadFailure::Missing) return std::nullopt;
    if (!text) return std::unexpected("could not read " + file.string());
    auto release = update::read_launcher_release(*text);
    if (!release) return std::unexpected(file.string() + " does not read as a launcher manifest: " + release.error());
    return *release;
}

// Refuses a version below the one published, or the published one written
// another way, which would name a second download for the same version.
std::expected<void, std::string> check_follows(const update::LauncherRelease& published,
                                               const std::string& version) {
    auto before = update::LauncherVersion::parse(published.version);
    auto next = update::LauncherVersion::parse(version);
    if (*next < *before) {
        return std::unexpected("version " + version + " is lower than " + published.version +
                               ", the launcher version published; launchers never go back to a lower one");
    }
    if (*next == *before && version != published.version) {
        return std::unexpected("version " + version + " is the published " + published.version +
                               " written another way; write it as " + published.version);
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> publish_launcher(const PublishLauncherCommand& command) {
    // Everything that can be refused is, before the site folder is touched.
    if (auto version = update::LauncherVersion::parse(command.version); !version) {
        return std::unexpected(version.error());
    }
    auto key = SigningKey::load(command.secret_key);
    if (!key) return std::unexpected(key.error());
    auto public_key = key->public_key();
    if (!public_key) return std::unexpected(public_key.error());

    // Held to the end: the serial read here stays the last until this publish is done.
    auto lock = SiteLock::acquire(command.site);
    if (!lock) return std::unexpected(lock.error());
    const auto manifest_file = command.site / manifest_name;
    auto published = current_release(manifest_file);
    if (!published) return std::unexpected(published.error());
    std::uint64_t serial = 0;
    if (*published) {
        if (auto follows = check_follows(**published, command.version); !follows) {
            return std::unexpected(follows.error());
        }
        serial = (*published)->releaseSerial;
        if (serial == std::numeric_limits<std::uint64_t>::max()) {
            return std::unexpected(manifest_file.string() + " has release serial " + std::to_string(serial) +
                                   ", the highest there is: no release can follow it");
        }
    }

    const auto relative = std::filesystem::path("download") / update::launcher_kind / command.version;
    auto staged = stage_download(command.installer, command.site, relative, "installer");
    if (!staged) return std::unexpected(staged.error());
    const update::LauncherRelease release{.version = command.version,
                                          .size = staged->digest.size,
                                          .hash = staged->digest.sha256,
                                          .notes = command.notes,
                                          .releaseSerial = serial + 1};
    const std::string text = record::to_pretty_text(record::to_json(release));
    if (text.size() > platform::http::whole_body_limit) {
        return std::unexpected("the new launcher manifest would be " + std::to_string(text.size()) +
                               " bytes, more than the " + std::to_string(platform::http::whole_body_limit) +
                               " a launcher reads; shorten the notes");
    }
    auto signature = key->sign(text);
    if (!signature) return std::unexpected(signature.error());
    if (auto verified = update::verify_manifest_signature(text, *signature, std::array{*public_key}); !verified) {
        return std::unexpected("the new signature does not verify: " + verified.error());
    }

    if (!staged->already_there) {
        if (auto committed = staged->copy.commit(); !committed) {
            return std::unexpected("could not write " + (command.site / relative).string() + ": " + committed.error());
        }
    }
    // The launcher manifest lands before its signature, as the client's does.
    for (const auto& [name, contents] : {std::pair{manifest_name, text}, std::pair{signature_name, *signature + "\n"}}) {
        if (auto written = platform::replace_file(command.site / name, contents); !written) {
            return std::unexpected("could not write " + (command.site / name).string() + ": " + written.error());
        }
    }
    return "Published launcher " + command.version + " with launcher release serial " +
           std::to_string(serial + 1) + ": " + relative.string() + ", " + std::to_string(staged->digest.size) +
           " bytes, SHA-256 " + staged->digest.sha256;
}

}  // namespace velmor::release
