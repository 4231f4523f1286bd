#include "update/download.hpp"

#include <optional>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "services/launcher_log.hpp"
#include "update/files.hpp"
#include "update/partial_download.hpp"
#include "update/progress.hpp"

namespace velmor::update {
namespace {

using platform::http::FailureKind;
using platform::http::ResponseHead;

constexpr std::string_view progress_event = "download-progress";

std::string download_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    if (error.stage == FailedAt::Body) return "Failed to read bytes: " + error.description;
    return "Download failed: " + error.description;
}

bool is_busy_status(long status) {
    return status == 429 || (status >= 500 && status < 600);
}

// ETag names the exact bytes; a weak one may not be sent as If-Range.
std::string validator_of(const ResponseHead& head) {
    if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
    return head.last_modified;
}

void note_in_log(const std::filesystem::path& game_folder, std::string_view message) {
    (void)services::write_log(game_folder,
                              services::log_line(std::chrono::system_clock::now(), "INFO", message));
}

std::string seconds_text(std::chrono::milliseconds pause) {
    if (pause.count() % 1000 == 0) return std::to_string(pause.count() / 1000) + " s";
    return std::to_string(pause.count()) + " ms";
}

// How one attempt ended, short of the whole file.
struct Setback {
    std::string error;  // the text the player sees if no attempt follows
    enum class Next {
        GiveUp,      // another attempt would end the same way
        Retry,       // the network or the site let us down: pause, then resume
        StartOver,   // the site would not continue these bytes: they are gone, try at once from 0
    } next = Next::GiveUp;
    std::optional<std::chrono::seconds> retry_after;
};

// One download of the client, over as many attempts as it takes.
class ClientDownload {
public:
    ClientDownload(const std::filesystem::path& game_folder, std::string url, const FileEntry& entry,
                   const DownloadFiles& files, bridge::EventSink& events, const DownloadSettings& settings)
        : game_folder_(game_folder),
          url_(std::move(url)),
          entry_(entry),
          events_(events),
          settings_(settings),
          partial_(game_folder, entry, files),
          meter_(entry.size, ProgressMeter::Clock::now()) {}

    // Receives the whole file into the partial download; the text of the
    // last failure when it does not get there.
    [[nodiscard]] std::expected<void, std::string> receive() {
        auto earlier = partial_.take_up_earlier_bytes();
        if (!earlier) return std::unexpected(save_error(earlier.error()));
        if (*earlier) note_in_log(game_folder_, **earlier);

        int failures_in_a_row = 0;
        for (;;) {
            // Bytes from an earlier start may already make the whole file.
            if (partial_.held() == entry_.size && partial_.held() > 0) break;
            auto attempt = attempt_once();
            if (attempt) break;
            Setback& setback = attempt.error();
            if (setback.next == Setback::Next::GiveUp) return std::unexpected(setback.error);
            if (bytes_this_attempt_ > 0) failures_in_a_row = 0;
            if (++failures_in_a_row > settings_.retry.retries) return std::unexpected(setback.error);

            if (setback.next == Setback::Next::StartOver) {
                partial_.discard();
                note_in_log(game_folder_, "Discarded the partial download, the site would not continue it (" +
                                      setback.error + "); starting over");
                continue;
            }
            auto pause = bytes_this_attempt_ >= settings_.retry.quick_retry_bytes
                             ? std::chrono::milliseconds(0)
                             : settings_.retry.pause_before(failures_in_a_row, setback.retry_after);
            note_in_log(game_folder_, "Download interrupted (retry " + std::to_string(failures_in_a_row) + " of " +
                                  std::to_string(settings_.retry.retries) + " in " + seconds_text(pause) +
                                  ", resuming at byte " + std::to_string(partial_.held()) + " of " +
                                  std::to_string(entry_.size) + "): " + setback.error);
            if (!pause_unless_stopped(pause, settings_.stop)) {
                return std::unexpected("Download failed: " + std::string(platform::http::cancelled_description));
            }
        }
        events_.emit(progress_event, meter_.finish(ProgressMeter::Clock::now()));
        return {};
    }

    [[nodiscard]] PartialDownload& partial() { return partial_; }

private:
    enum class Use {
        Unknown,   // no head yet
        Append,    // a 206 that continues the bytes held
        Fresh,     // a whole body: the bytes held are dropped and this one taken from its start
        Busy,      // 429 or 5xx: nothing is taken, the bytes held stay
        Refused,   // an answer that cannot continue the bytes held, which must go
    };

    std::expected<void, Setback> attempt_once() {
        use_ = Use::Unknown;
        bytes_this_attempt_ = 0;
        busy_status_ = 0;
        save_error_.reset();
        std::optional<platform::http::RangeRequest> range;
        if (partial_.held() > 0) range = platform::http::RangeRequest{partial_.held(), partial_.validator()};
        meter_.restart_at(partial_.held(), ProgressMeter::Clock::now());

        auto head = platform::http::get_in_pieces(
            url_,
            {.total_time_limit = std::nullopt,
             .idle_time_limit = settings_.idle_time_limit,
             // A body longer than the manifest says cannot be the client.
             .max_body_bytes = entry_.size,
             .trust = settings_.trust,
             .stop = settings_.stop},
            [&](const ResponseHead& head) { take_head(head); }, [&](std::string_view piece) { return take(piece); },
            range);

        if (save_error_) return std::unexpected(Setback{save_error(*save_error_), Setback::Next::GiveUp, {}});
        if (use_ == Use::Busy) {
            return std::unexpected(Setback{"Download failed: The requested URL returned error: " +
                                               std::to_string(busy_status_),
                                           Setback::Next::Retry, retry_after_});
        }
        if (use_ == Use::Refused) return std::unexpected(Setback{refusal_, Setback::Next::StartOver, {}});
        if (!head) {
            const auto& error = head.error();
            // Whatever arrived of a body longer than the client is no part of it.
            bool too_long = error.description == platform::http::body_too_large_description(entry_.size);
            if (use_ != Use::Unknown && too_long) partial_.discard();
            auto next = error.kind == FailureKind::Transient ? Setback::Next::Retry : Setback::Next::GiveUp;
            return std::unexpected(Setback{download_error(error), next, {}});
        }
        return {};
    }

    void take_head(const ResponseHead& head) {
        retry_after_ = head.retry_after;
        if (is_busy_status(head.status)) {
            use_ = Use::Busy;
            busy_status_ = head.status;
            return;
        }
        std::uint64_t held = partial_.held();
        if (head.status == 206) {
            const auto& range = head.content_range;
            std::string validator = validator_of(head);
            // A validator other than the one the bytes held were sent with means other bytes.
            bool same_file = validator.empty() || partial_.validator().empty() || validator == partial_.validator();
            bool continues =
                held > 0 && range && range->first_byte == held && range->total == entry_.size && same_file;
            use_ = continues ? Use::Append : Use::Refused;
            if (!continues) refusal_ = "Download failed: a partial answer that does not continue the bytes held";
            return;
        }
        if (head.status == 416) {
            use_ = Use::Refused;
            refusal_ = "Download failed: The requested URL returned error: 416";
            return;
        }
        // Any other answer is taken whole, as before resuming existed: an
        // error page fails by its digest.
        use_ = Use::Fresh;
        if (auto begun = partial_.start_over(validator_of(head)); !begun) save_error_ = begun.error();
        meter_.restart_at(0, ProgressMeter::Clock::now());
    }

    std::expected<void, std::string> take(std::string_view piece) {
        if (save_error_) return std::unexpected(*save_error_);
        if (use_ == Use::Busy || use_ == Use::Refused) return std::unexpected("not the client's bytes");
        if (partial_.held() + piece.size() > entry_.size) {
            return std::unexpected(platform::http::body_too_large_description(entry_.size));
        }
        if (auto written = partial_.append(piece); !written) {
            save_error_ = written.error();
            return std::unexpected(written.error());
        }
        bytes_this_attempt_ += piece.size();
        if (auto payload = meter_.add(piece.size(), ProgressMeter::Clock::now())) {
            events_.emit(progress_event, std::move(*payload));
        }
        return {};
    }

    std::string save_error(const std::string& description) const {
        return "Failed to save file: " + description + platform::in_folder(game_folder_);
    }

    const std::filesystem::path& game_folder_;
    std::string url_;
    const FileEntry& entry_;
    bridge::EventSink& events_;
    const DownloadSettings& settings_;
    PartialDownload partial_;
    ProgressMeter meter_;

    // The state of the current attempt.
    Use use_ = Use::Unknown;
    std::uint64_t bytes_this_attempt_ = 0;
    long busy_status_ = 0;
    std::optional<std::chrono::seconds> retry_after_;
    std::optional<std::string> save_error_;
    std::string refusal_;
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

std::expected<void, std::string> download_verified_file(const std::filesystem::path& game_folder,
                                                        std::string url, const FileEntry& entry,
                                                        const DownloadFiles& files, bridge::EventSink& events,
                                                        const DownloadSettings& settings) {
    // A missing game folder is made first, open to its owner alone.
    platform::create_private_folders(game_folder);
    ClientDownload download(game_folder, std::move(url), entry, files, events, settings);
    if (auto received = download.receive(); !received) return std::unexpected(received.error());

    // The status is not judged: an error page fails here, by its digest, and
    // takes the partial download with it.
    std::string digest = download.partial().hex_digest();
    if (digest != entry.hash) {
        download.partial().discard();
        return std::unexpected("Hash mismatch! Expected: " + entry.hash + ", Got: " + digest);
    }
    // Closing the launcher after the last byte leaves the installed file
    // alone; the verified bytes wait for the next start.
    if (settings.stop.stop_requested()) {
        return std::unexpected("Download failed: " + std::string(platform::http::cancelled_description));
    }
    if (auto saved = download.partial().install_as(game_folder / files.target); !saved) {
        return std::unexpected("Failed to save file: " + saved.error() + platform::in_folder(game_folder));
    }
    return {};
}

std::expected<void, std::string> download_update(const std::filesystem::path& game_folder,
                                                 std::string_view site_url, const UpdateInfo& info,
                                                 bridge::EventSink& events, const DownloadSettings& settings) {
    if (!info.file) return std::unexpected("No file entry found");
    const FileEntry& entry = *info.file;
    // The segments go in as they stand; libcurl refuses an address it cannot parse.
    std::string url = std::string(site_url) + "/download/" + entry.os + "/" + entry.version;
    if (auto saved = download_verified_file(game_folder, std::move(url), entry, client_download_files, events, settings);
        !saved) {
        return saved;
    }
    auto manifest = local_manifest_text(info);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto saved = platform::replace_file(game_folder / local_manifest_name, *manifest); !saved) {
        return std::unexpected(saved.error() + platform::in_folder(game_folder));
    }
    return {};
}

}  // namespace velmor::update
