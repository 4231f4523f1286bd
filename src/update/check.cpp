#include "update/check.hpp"

#include <chrono>
#include <cstdint>

#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "update/files.hpp"
#include "update/manifest_signature.hpp"
#include "update/release_serial.hpp"

namespace velmor::update {
namespace {

constexpr std::chrono::seconds request_time_limit{10};

// The installed version as the local manifest records it; the empty text when
// the file is missing or unreadable, which simply makes any site version new.
std::string local_version(const std::filesystem::path& game_folder) {
    auto text = platform::read_whole_file(game_folder / local_manifest_name);
    if (!text) return {};
    auto manifest = record::from_text<Manifest>(*text);
    return manifest ? manifest->latest.standalone : std::string();
}

// Each stage of a failed request has its own prefix.
std::string manifest_fetch_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    switch (error.stage) {
        case FailedAt::CreatingClient:
            return "Failed to create client: " + error.description;
        case FailedAt::ResponseHead:
            return "Failed to fetch manifest: " + error.description;
        case FailedAt::Body:
            break;
    }
    return "Failed to parse manifest: " + error.description;
}

std::string signature_fetch_error(const platform::http::Error& error) {
    if (error.stage == platform::http::FailedAt::CreatingClient) return "Failed to create client: " + error.description;
    return "Failed to fetch signature: " + error.description;
}

// The page carries the check's answer back as a JavaScript number, which holds
// whole numbers exactly only up to 2^53 - 1.
constexpr std::uint64_t largest_exact_size = (std::uint64_t{1} << 53) - 1;

bool client_present(const std::filesystem::path& game_folder) {
    std::error_code error;
    return std::filesystem::exists(game_folder / client_file_name, error);
}

struct CheckFailure {
    std::string text;
    // A signature that did not verify may be a publish landing between the two
    // requests, which fetching both once more settles; any other failure is final.
    bool may_pass_again = false;
};

struct FetchedManifest {
    std::string text;
    Manifest manifest;
};

// The site's manifest; with release keys, only when one of them signed its exact bytes.
std::expected<FetchedManifest, CheckFailure> fetch_manifest(const std::string& site,
                                                            const platform::http::ClientOptions& options,
                                                            std::span<const std::string> release_keys) {
    auto response = platform::http::get(site + "/manifest.json", options);
    if (!response) return std::unexpected(CheckFailure{manifest_fetch_error(response.error())});
    // The status is not judged: an error page simply fails to read as a manifest.
    auto manifest = record::from_text<Manifest>(response->body);
    if (!manifest) return std::unexpected(CheckFailure{"Failed to parse manifest: " + manifest.error()});
    FetchedManifest fetched{.text = std::move(response->body), .manifest = std::move(*manifest)};
    if (release_keys.empty()) return fetched;

    auto signature = platform::http::get(site + std::string(manifest_signature_path), options);
    if (!signature) return std::unexpected(CheckFailure{signature_fetch_error(signature.error())});
    if (signature->status != 200) {
        return std::unexpected(CheckFailure{
            "Failed to verify manifest: the site has no signature (HTTP " + std::to_string(signature->status) + ")",
            true});
    }
    if (auto verified = verify_manifest_signature(fetched.text, signature->body, release_keys); !verified) {
        return std::unexpected(CheckFailure{"Failed to verify manifest: " + verified.error(), true});
    }
    return fetched;
}

// Refuses a replayed older manifest, and a second manifest signed with the
// serial of the one accepted last; remembers a newer serial for the next check.
std::expected<void, std::string> accept_serial(const std::filesystem::path& game_folder, std::string_view manifest) {
    auto serial = manifest_release_serial(manifest);
    if (!serial) return std::unexpected("Failed to verify manifest: no release serial: " + serial.error());
    auto accepted = accept_release_serial(game_folder, accepted_serial_name, *serial, manifest);
    if (accepted) return {};
    if (accepted.error().kind == SerialRefusal::Kind::Refused) {
        return std::unexpected("Failed to verify manifest: " + accepted.error().description);
    }
    return std::unexpected("Failed to record release serial: " + accepted.error().description +
                           platform::in_folder(game_folder));
}

}  // namespace

std::expected<UpdateInfo, std::string> check_for_updates(const std::filesystem::path& game_folder,
                                                         std::string_view site_url, const platform::http::Trust& trust,
                                                         std::span<const std::string> release_keys,
                                                         std::stop_token stop) {
    const platform::http::ClientOptions options{.total_time_limit = request_time_limit,
                                                .idle_time_limit = std::nullopt,
                                                .max_body_bytes = platform::http::whole_body_limit,
                                                .trust = trust,
                                                .stop = std::move(stop)};
    const std::string site(site_url);
    auto fetched = fetch_manifest(site, options, release_keys);
    if (!fetched && fetched.error().may_pass_again) fetched = fetch_manifest(site, options, release_keys);
    if (!fetched) return std::unexpected(fetched.error().text);

    const Manifest& server = fetched->manifest;
    auto file = standalone_entry(server);
    if (file && file->size > largest_exact_size) {
        return std::unexpected("Failed to parse manifest: file size " + std::to_string(file->size) +
                               " is larger than " + std::to_string(largest_exact_size) + " bytes");
    }
    // Last, so that a check that fails for any other reason records no serial.
    if (!release_keys.empty()) {
        if (auto accepted = accept_serial(game_folder, fetched->text); !accepted) {
            return std::unexpected(accepted.error());
        }
    }

    const std::string& server_version = server.latest.standalone;
    bool update_available = server_version != local_version(game_folder) || !client_present(game_folder);
    return UpdateInfo{
        .updateAvailable = update_available,
        .version = server_version,
        .file = std::move(file),
    };
}

}  // namespace velmor::update
