#include "update/download.hpp"

#include <optional>
#include <stdexcept>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "update/files.hpp"
#include "update/progress.hpp"
#include "update/sha256.hpp"
#include "update/streamed_file.hpp"

namespace velmor::update {
namespace {

constexpr std::string_view progress_event = "download-progress";

std::string download_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    if (error.stage == FailedAt::Body) return "Failed to read bytes: " + error.description;
    return "Download failed: " + error.description;
}

// The received client, fed piece by piece: its bytes, digest and progress.
class Reception {
public:
    Reception(const FileEntry& entry, bridge::EventSink& events, StreamedFile& file)
        : entry_(entry), events_(events), file_(file) {}

    void start(const platform::http::ResponseHead& head) {
        if (head.content_length) file_.reserve(*head.content_length);
        auto total = head.content_length ? head.content_length : std::optional<std::uint64_t>(entry_.size);
        meter_.emplace(total, ProgressMeter::Clock::now());
    }

    void take(std::string_view piece) {
        if (!meter_) start({});
        file_.append(piece);
        digest_.update(piece);
        if (auto payload = meter_->add(piece.size(), ProgressMeter::Clock::now())) {
            events_.emit(progress_event, std::move(*payload));
        }
    }

    void finish() {
        if (!meter_) start({});
        events_.emit(progress_event, meter_->finish(ProgressMeter::Clock::now()));
    }

    [[nodiscard]] std::string hex_digest() { return digest_.hex_digest(); }

private:
    const FileEntry& entry_;
    bridge::EventSink& events_;
    StreamedFile& file_;
    Sha256 digest_;
    std::optional<ProgressMeter> meter_;
};

// The local manifest after an install: the check's version, this one entry.
std::expected<std::string, std::string> local_manifest_text(const UpdateInfo& info) {
    Manifest installed;
    installed.latest.standalone = info.version;
    installed.files.push_back(*info.file);
    try {
        return record::to_pretty_text(record::to_json(installed));
    } catch (const std::exception& error) {
        return std::unexpected(error.what());
    }
}

}  // namespace

std::expected<void, std::string> download_update(const std::filesystem::path& game_folder,
                                                 std::string_view site_url, const UpdateInfo& info,
                                                 bridge::EventSink& events, const platform::http::Trust& trust) {
    if (!info.file) return std::unexpected("No file entry found");
    const FileEntry& entry = *info.file;
    // The segments go in as they stand; libcurl refuses an address it cannot parse.
    std::string url = std::string(site_url) + "/download/" + entry.os + "/" + entry.version;

    // The client is written out while it arrives and put in place only once verified.
    platform::create_private_folders(game_folder);
    StreamedFile client_file(game_folder / client_file_name);
    Reception reception(entry, events, client_file);
    auto head = platform::http::get_in_pieces(
        url, {.total_time_limit = std::nullopt, .trust = trust},
        [&](const platform::http::ResponseHead& head) { reception.start(head); },
        [&](std::string_view piece) -> std::expected<void, std::string> {
            reception.take(piece);
            return {};
        });
    if (!head) return std::unexpected(download_error(head.error()));
    reception.finish();

    // The status is not judged: an error page fails here, by its digest.
    std::string digest = reception.hex_digest();
    if (digest != entry.hash) return std::unexpected("Hash mismatch! Expected: " + entry.hash + ", Got: " + digest);

    if (auto saved = client_file.commit(); !saved) {
        return std::unexpected("Failed to save file: " + saved.error() + platform::in_folder(game_folder));
    }
    auto manifest = local_manifest_text(info);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto saved = platform::replace_file(game_folder / local_manifest_name, *manifest); !saved) {
        return std::unexpected(saved.error() + platform::in_folder(game_folder));
    }
    return {};
}

}  // namespace velmor::update
