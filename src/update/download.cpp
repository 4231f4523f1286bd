#include "update/download.hpp"

#include <optional>
#include <stdexcept>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "update/files.hpp"
#include "update/progress.hpp"
#include "update/sha256.hpp"

namespace velmor::update {
namespace {

constexpr std::string_view progress_event = "download-progress";

std::string download_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    if (error.stage == FailedAt::Body) return "Failed to read bytes: " + error.description;
    return "Download failed: " + error.description;
}

// The received client, fed piece by piece: each piece goes to the new file,
// through the digest and into the progress, and is then let go.
class Reception {
public:
    Reception(std::filesystem::path target, const FileEntry& entry, bridge::EventSink& events)
        : target_(std::move(target)), entry_(entry), events_(events) {}

    void start(const platform::http::ResponseHead& head) {
        auto total = head.content_length ? head.content_length : std::optional<std::uint64_t>(entry_.size);
        meter_.emplace(total, ProgressMeter::Clock::now());
    }

    // An error stops the transfer: there is no point in receiving what cannot be kept.
    [[nodiscard]] std::expected<void, std::string> take(std::string_view piece) {
        if (!meter_) start({});
        if (auto written = write(piece); !written) {
            save_error_ = written.error();
            return written;
        }
        digest_.update(piece);
        if (auto payload = meter_->add(piece.size(), ProgressMeter::Clock::now())) {
            events_.emit(progress_event, std::move(*payload));
        }
        return {};
    }

    void finish() {
        if (!meter_) start({});
        events_.emit(progress_event, meter_->finish(ProgressMeter::Clock::now()));
    }

    [[nodiscard]] std::string hex_digest() { return digest_.hex_digest(); }

    // Why the new file could not be written, if it could not.
    [[nodiscard]] const std::optional<std::string>& save_error() const { return save_error_; }

    // Puts the new file in place of the target; an empty body makes an empty file.
    [[nodiscard]] std::expected<void, std::string> install() {
        if (auto written = write({}); !written) return written;
        return file_->commit();
    }

private:
    std::expected<void, std::string> write(std::string_view piece) {
        if (!file_) {
            // The client is data for Java to read; it gets no permission the old one happened to have.
            auto begun = platform::FileReplacement::begin(target_, platform::FileAccess::Plain);
            if (!begun) return std::unexpected(begun.error());
            file_.emplace(std::move(*begun));
        }
        if (piece.empty()) return {};
        return file_->append(piece);
    }

    std::filesystem::path target_;
    const FileEntry& entry_;
    bridge::EventSink& events_;
    // Created with the first piece; dropped without a commit, it removes its file.
    std::optional<platform::FileReplacement> file_;
    std::optional<std::string> save_error_;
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
                                                 bridge::EventSink& events, const DownloadSettings& settings) {
    if (!info.file) return std::unexpected("No file entry found");
    const FileEntry& entry = *info.file;
    // The segments go in as they stand; libcurl refuses an address it cannot parse.
    std::string url = std::string(site_url) + "/download/" + entry.os + "/" + entry.version;

    // A missing game folder is made first, open to its owner alone.
    platform::create_private_folders(game_folder);
    Reception reception(game_folder / client_file_name, entry, events);
    auto head = platform::http::get_in_pieces(
        url,
        {.total_time_limit = std::nullopt,
         .idle_time_limit = settings.idle_time_limit,
         // A body longer than the manifest says cannot be the client.
         .max_body_bytes = entry.size,
         .trust = settings.trust,
         .stop = settings.stop},
        [&](const platform::http::ResponseHead& head) { reception.start(head); },
        [&](std::string_view piece) { return reception.take(piece); });
    if (reception.save_error()) {
        return std::unexpected("Failed to save file: " + *reception.save_error() + platform::in_folder(game_folder));
    }
    if (!head) return std::unexpected(download_error(head.error()));
    reception.finish();

    // The status is not judged: an error page fails here, by its digest.
    std::string digest = reception.hex_digest();
    if (digest != entry.hash) return std::unexpected("Hash mismatch! Expected: " + entry.hash + ", Got: " + digest);
    // Closing the launcher after the last byte still leaves the installed client alone.
    if (settings.stop.stop_requested()) {
        return std::unexpected("Download failed: " + std::string(platform::http::cancelled_description));
    }

    if (auto saved = reception.install(); !saved) {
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
