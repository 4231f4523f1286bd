/*
 * Keeps the launcher itself up to date. fetch_launcher_update fetches the launcher manifest and
 * its signature from the site, has them accepted, compares the offered version with its own, and,
 * for a copy that is not portable, downloads and verifies the installer unless a matching one is
 * already in the game folder. Every refusal or failure is logged and yields no installer rather
 * than an error. record_started_install notes the versions before the installer runs;
 * report_started_install, on the next start, reads that note once, logs whether the install took
 * and removes the installer when it did.
 */
#include "update/launcher_update.hpp"

#include <chrono>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/sha256.hpp"
#include "services/launcher_log.hpp"
#include "update/launcher_release.hpp"
#include "update/launcher_release_trust.hpp"
#include "update/launcher_version.hpp"

namespace velmor::update {
namespace {

// Bounds each of the two manifest requests as a whole; no idle limit is set.
constexpr std::chrono::seconds request_time_limit{10};

// The log write's result is dropped, so a log that cannot be written never changes an outcome.
void log(const std::filesystem::path& game_folder, std::string_view level, std::string_view message) {
    (void)services::write_log(game_folder, services::log_line(std::chrono::system_clock::now(), level, message));
}

// The installer runs as the player, so it comes only over https; the local
// site on loopback, which development builds talk to, is the one exception.
bool secure_enough(std::string_view site_url) {
    return site_url.starts_with("https://") || site_url.starts_with("http://127.0.0.1:") ||
           site_url.starts_with("http://localhost:");
}

// Progress of the launcher's own download reaches no page.
struct NoEvents final : bridge::EventSink {
    void emit(std::string_view, Json) override {}
};

std::expected<LauncherRelease, std::string> fetch_release(const std::filesystem::path& game_folder,
                                                          const std::string& site,
                                                          const LauncherUpdateSettings& settings) {
    // Both refusals come before any request is made.
    if (!secure_enough(site)) return std::unexpected("the site is not served over https (" + site + ")");
    if (settings.release_keys.empty()) return std::unexpected("this launcher trusts no release key");
    // The download's stop token is reused, so closing the launcher ends these requests too.
    platform::http::ClientOptions options{.total_time_limit = request_time_limit,
                                          .idle_time_limit = std::nullopt,
                                          .max_body_bytes = platform::http::whole_body_limit,
                                          .trust = settings.download.trust,
                                          .stop = settings.download.stop};
    auto manifest = platform::http::get(site + std::string(launcher_manifest_path), options);
    if (!manifest) return std::unexpected("Failed to fetch launcher manifest: " + manifest.error().description);
    if (manifest->status != 200) {
        return std::unexpected("Failed to fetch launcher manifest: HTTP " + std::to_string(manifest->status));
    }
    // Asked for only once the manifest has answered 200; any other status from either request
    // refuses the update.
    auto signature = platform::http::get(site + std::string(launcher_signature_path), options);
    if (!signature) return std::unexpected("Failed to fetch launcher signature: " + signature.error().description);
    if (signature->status != 200) {
        return std::unexpected("Failed to fetch launcher signature: HTTP " + std::to_string(signature->status));
    }
    return accept_launcher_release(game_folder, manifest->body, signature->body, settings.release_keys);
}

// The error_code overload ignores a missing file and a failed removal.
void remove_installer(const std::filesystem::path& game_folder) {
    std::error_code error;
    std::filesystem::remove(game_folder / launcher_installer_files.target, error);
}

// An installer fetched by an earlier start that is still the one the release names.
bool already_fetched(const std::filesystem::path& installer, const FileEntry& entry) {
    // A read failure or a length other than the entry's size counts as not fetched, so the
    // installer is downloaded again.
    auto bytes = platform::read_regular_file(installer, entry.size);
    if (!bytes || bytes->size() != entry.size) return false;
    platform::Sha256 digest;
    digest.update(*bytes);
    return digest.hex_digest() == entry.hash;
}

}  // namespace

std::optional<VerifiedInstaller> fetch_launcher_update(const std::filesystem::path& game_folder,
                                                       std::string_view site_url,
                                                       const LauncherUpdateSettings& settings) {
    std::string site(site_url);
    auto release = fetch_release(game_folder, site, settings);
    if (!release) {
        log(game_folder, "ERROR", "Launcher update refused: " + release.error());
        return std::nullopt;
    }
    auto own = LauncherVersion::parse(settings.own_version);
    auto offered = LauncherVersion::parse(release->version);
    // With own 1.4.0, an offer of 1.4.0 removes any stored installer silently and 1.3.0 also logs
    // a refusal; an unparsable version on either side removes it without a log.
    if (!own || !offered || *offered <= *own) {
        remove_installer(game_folder);
        if (offered && own && *offered < *own) {
            log(game_folder, "ERROR",
                "Launcher update refused: the site's launcher " + release->version + " is older than this one (" +
                    settings.own_version + ")");
        }
        return std::nullopt;
    }
    // A portable copy only logs that a newer launcher exists; nothing is fetched.
    if (settings.copy == LauncherCopy::Portable) {
        log(game_folder, "INFO",
            "Launcher " + release->version + " is available; this portable copy (" + settings.own_version +
                ") is not replaced");
        return std::nullopt;
    }

    FileEntry entry = installer_entry(*release);
    VerifiedInstaller installer{.version = release->version, .path = game_folder / launcher_installer_files.target};
    // An installer kept from an earlier start that still matches the release is used without a
    // request.
    if (!already_fetched(installer.path, entry)) {
        NoEvents events;
        std::string url = site + "/download/" + entry.os + "/" + entry.version;
        if (auto fetched = download_verified_file(game_folder, std::move(url), entry, launcher_installer_files, events,
                                                  settings.download);
            !fetched) {
            // A wrong digest has removed the bytes; a download cut short keeps them for the next start.
            remove_installer(game_folder);
            log(game_folder, "ERROR", "Launcher update download failed: " + fetched.error());
            return std::nullopt;
        }
    }
    // Logged both after a fresh download and for an installer already in place.
    log(game_folder, "INFO",
        "Launcher " + release->version + " is downloaded and verified; it installs when the launcher closes");
    return installer;
}

// Called before the installer runs, so that the next start can tell whether it took.
std::expected<void, std::string> record_started_install(const std::filesystem::path& game_folder,
                                                        std::string_view own_version,
                                                        const VerifiedInstaller& installer) {
    StartedInstall started{.fromVersion = std::string(own_version), .version = installer.version};
    return platform::replace_file(game_folder / started_install_name, record::to_pretty_text(record::to_json(started)));
}

void report_started_install(const std::filesystem::path& game_folder, std::string_view own_version) {
    // No note means no install was started; nothing is logged.
    auto text = platform::read_whole_file(game_folder / started_install_name);
    if (!text) return;
    auto started = record::from_text<StartedInstall>(*text);
    std::error_code error;
    // Removed before the note is judged, even when it does not read, so each note is reported at
    // most once.
    std::filesystem::remove(game_folder / started_install_name, error);
    if (!started) return;
    auto own = LauncherVersion::parse(own_version);
    auto installed = LauncherVersion::parse(started->version);
    // The install took if this launcher is at least the version noted: noted 1.4.0, running 1.4.0
    // or 1.5.0. Otherwise the installer stays, and a later fetch_launcher_update that finds it
    // still matching reuses it.
    if (own && installed && *own >= *installed) {
        log(game_folder, "INFO", "Launcher updated from " + started->fromVersion + " to " + std::string(own_version));
        remove_installer(game_folder);
        return;
    }
    log(game_folder, "ERROR",
        "The update of the launcher to " + started->version + " did not install; this is still " +
            std::string(own_version) + ", trying again");
}

}  // namespace velmor::update
