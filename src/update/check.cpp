#include "update/check.hpp"

#include <chrono>
#include <cstdint>

#include "platform/file_io.hpp"
#include "update/files.hpp"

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
        case FailedAt::CreatingClient: return "Failed to create client: " + error.description;
        case FailedAt::ResponseHead: return "Failed to fetch manifest: " + error.description;
        case FailedAt::Body: break;
    }
    return "Failed to parse manifest: " + error.description;
}

// The page carries the check's answer back as a JavaScript number, which holds
// whole numbers exactly only up to 2^53 - 1.
constexpr std::uint64_t largest_exact_size = (std::uint64_t{1} << 53) - 1;

bool client_present(const std::filesystem::path& game_folder) {
    std::error_code error;
    return std::filesystem::exists(game_folder / client_file_name, error);
}

}  // namespace

std::expected<UpdateInfo, std::string> check_for_updates(const std::filesystem::path& game_folder,
                                                         std::string_view site_url,
                                                         const platform::http::Trust& trust, std::stop_token stop) {
    auto response = platform::http::get(std::string(site_url) + "/manifest.json",
                                        {.total_time_limit = request_time_limit,
                                         .idle_time_limit = std::nullopt,
                                         .max_body_bytes = platform::http::whole_body_limit,
                                         .trust = trust,
                                         .stop = std::move(stop)});
    if (!response) return std::unexpected(manifest_fetch_error(response.error()));
    // The status is not judged: an error page simply fails to read as a manifest.
    auto server = record::from_text<Manifest>(response->body);
    if (!server) return std::unexpected("Failed to parse manifest: " + server.error());

    auto file = standalone_entry(*server);
    if (file && file->size > largest_exact_size) {
        return std::unexpected("Failed to parse manifest: file size " + std::to_string(file->size) +
                               " is larger than " + std::to_string(largest_exact_size) + " bytes");
    }

    const std::string& server_version = server->latest.standalone;
    bool update_available = server_version != local_version(game_folder) || !client_present(game_folder);
    return UpdateInfo{
        .updateAvailable = update_available,
        .version = server_version,
        .file = std::move(file),
    };
}

}  // namespace velmor::update
