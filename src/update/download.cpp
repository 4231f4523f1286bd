#include "update/download.hpp"

#include <optional>

#include "platform/atomic_file.hpp"
#include "platform/folders.hpp"
#include "services/launcher_log.hpp"
#include "update/download_pace.hpp"
#include "update/files.hpp"
#include "update/partial_download.hpp"
#include "update/progress.hpp"

namespace velmor::update {
namespace {

using platform::http::FailureKind;
using platform::http::ResponseHead;

constexpr std::string_view progress_event = "download-progress";

std::string download_failed(std::string_view description) {
    return "Download failed: " + std::string(description);
}

std::string save_failed(std::string_view description, const std::filesystem::path& game_folder) {
    return "Failed to save file: " + std::string(description) + platform::in_folder(game_folder);
}

std::string download_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    if (error.stage == FailedAt::Body) return "Failed to read bytes: " + error.description;
    return download_failed(error.description);
}

// libcurl's words for a failing status, so that the texts read the same on every system.
std::string status_error(long status) {
    return download_failed("The requested URL returned error: " + std::to_string(status));
}

std::string short_answer_error(std::uint64_t ended_at, std::uint64_t size) {
    return download_failed("a partial answer ended at byte " + std::to_string(ended_at) + " of " +
                           std::to_string(size));
}

std::string cancelled_error() {
    return download_failed(platform::http::cancelled_description);
}

bool is_busy_status(long status) {
    return status == 429 || (status >= 500 && status < 600);
}

// A client error answered to a request for the rest of the file: the site
// will not give it now, which says nothing about the bytes held.
bool is_refused_resume(long status, std::uint64_t held) {
    return held > 0 && status >= 400 && status < 500 && status != 416;
}

// ETag names the exact bytes; a weak one may not be sent as If-Range.
std::string validator_of(const ResponseHead& head) {
    if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
    return head.last_modified;
}

void note_in_log(const std::filesystem::path& game_folder, std::string_view message) {
    (void)services::write_log(game_folder, services::log_line(std::chrono::system_clock::now(), "INFO", message));
}

// How one attempt ended, short of the whole file.
struct Setback {
    std::string error;  // the text the player sees if no attempt follows
    enum class Next {
        GiveUp,     // another attempt would end the same way
        Retry,      // the network or the site let us down: pause, then resume
        StartOver,  // the site would not continue these bytes: they are gone, try at once from 0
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
        for (const auto& note : *earlier) note_in_log(game_folder_, note);

        Headway headway(settings_.retry.low_speed, partial_.held(), Clock::now());
        int failures_in_a_row = 0;
        for (;;) {
            // Bytes from an earlier start may already make the whole file.
            if (complete()) break;
            auto attempt = attempt_once();
            // A whole answer is judged by its digest; a partial one that ends
            // short of the file is followed by a request for the rest.
            if (attempt && (use_ != Use::Append || complete())) break;
            auto judged = headway.judge(partial_.held(), Clock::now());
            if (attempt && judged.made_headway) continue;

            Setback setback = attempt
                                  ? Setback{short_answer_error(partial_.held(), entry_.size), Setback::Next::Retry, {}}
                                  : std::move(attempt.error());
            if (setback.next == Setback::Next::GiveUp) return std::unexpected(setback.error);
            if (judged.made_headway) failures_in_a_row = 0;
            if (++failures_in_a_row > settings_.retry.retries) return std::unexpected(setback.error);

            if (setback.next == Setback::Next::StartOver) {
                partial_.discard();
                note_in_log(game_folder_, "Discarded the partial download, the site would not continue it (" +
                                              setback.error + "); starting over");
                continue;
            }
            auto pause = judged.made_headway && judged.new_bytes >= settings_.retry.quick_retry_bytes
                             ? std::chrono::milliseconds(0)
                             : settings_.retry.pause_before(failures_in_a_row, setback.retry_after);
            note_in_log(game_folder_, "Download interrupted (retry " + std::to_string(failures_in_a_row) + " of " +
                                          std::to_string(settings_.retry.retries) + " in " + duration_text(pause) +
                                          ", resuming at byte " + std::to_string(partial_.held()) + " of " +
                                          std::to_string(entry_.size) + "): " + setback.error);
            if (!pause_unless_stopped(pause, settings_.stop)) {
                return std::unexpected(cancelled_error());
            }
        }
        events_.emit(progress_event, meter_.finish(ProgressMeter::Clock::now()));
        return {};
    }

    [[nodiscard]] PartialDownload& partial() { return partial_; }

private:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] bool complete() const { return entry_.size > 0 && partial_.held() == entry_.size; }

    enum class Use {
        Unknown,   // no head yet
        Append,    // a 206 that continues the bytes held
        Fresh,     // a whole body: the bytes held are dropped and this one taken from its start
        Busy,      // 429 or 5xx: nothing is taken, the bytes held stay
        Declined,  // a 4xx to a request for the rest: nothing is taken, the bytes held stay for the next start
        Refused,   // an answer that cannot continue the bytes held, which must go
    };

    std::expected<void, Setback> attempt_once() {
        use_ = Use::Unknown;
        status_ = 0;
        too_slow_ = false;
        too_long_ = false;
        save_error_.reset();
        pace_.emplace(settings_.retry.low_speed, Clock::now());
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
        if (use_ == Use::Busy)
            return std::unexpected(Setback{status_error(status_), Setback::Next::Retry, retry_after_});
        if (use_ == Use::Declined) return std::unexpected(Setback{status_error(status_), Setback::Next::GiveUp, {}});
        if (use_ == Use::Refused) return std::unexpected(Setback{refusal_, Setback::Next::StartOver, {}});
        if (!head) {
            const auto& error = head.error();
            // Too slow is a failed attempt like a cut, whatever it kept.
            if (too_slow_) return std::unexpected(Setback{download_error(error), Setback::Next::Retry, {}});
            // Whatever arrived of a body longer than the client is no part of it.
            bool too_long = too_long_ || error.refusal == platform::http::Refusal::BodyTooLarge;
            if (use_ != Use::Unknown && too_long) partial_.discard();
            auto next = error.kind == FailureKind::Transient ? Setback::Next::Retry : Setback::Next::GiveUp;
            return std::unexpected(Setback{download_error(error), next, {}});
        }
        return {};
    }

    void take_head(const ResponseHead& head) {
        retry_after_ = head.retry_after;
        status_ = head.status;
        std::uint64_t held = partial_.held();
        if (is_busy_status(head.status)) {
            use_ = Use::Busy;
            return;
        }
        if (is_refused_resume(head.status, held)) {
            use_ = Use::Declined;
            return;
        }
        if (head.status == 206) {
            const auto& range = head.content_range;
            std::string validator = validator_of(head);
            // A validator other than the one the bytes held were sent with means other bytes.
            bool same_file = validator.empty() || partial_.validator().empty() || validator == partial_.validator();
            bool continues = held > 0 && range && range->first_byte == held && range->total == entry_.size && same_file;
            use_ = continues ? Use::Append : Use::Refused;
            if (!continues) refusal_ = download_failed("a partial answer that does not continue the bytes held");
            return;
        }
        if (head.status == 416) {
            use_ = Use::Refused;
            refusal_ = status_error(head.status);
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
        if (use_ == Use::Busy || use_ == Use::Declined || use_ == Use::Refused) {
            return std::unexpected("not the client's bytes");
        }
        if (partial_.held() + piece.size() > entry_.size) {
            too_long_ = true;
            return std::unexpected(platform::http::body_too_large_description(entry_.size));
        }
        if (auto written = partial_.append(piece); !written) {
            save_error_ = written.error();
            return std::unexpected(written.error());
        }
        auto now = Clock::now();
        if (auto payload = meter_.add(piece.size(), now)) events_.emit(progress_event, std::move(*payload));
        if (pace_->too_slow_after(piece.size(), now)) {
            too_slow_ = true;
            return std::unexpected(too_slow_description(settings_.retry.low_speed));
        }
        return {};
    }

    std::string save_error(const std::string& description) const { return save_failed(description, game_folder_); }

    const std::filesystem::path& game_folder_;
    std::string url_;
    const FileEntry& entry_;
    bridge::EventSink& events_;
    const DownloadSettings& settings_;
    PartialDownload partial_;
    ProgressMeter meter_;

    // The state of the current attempt.
    Use use_ = Use::Unknown;
    long status_ = 0;
    std::optional<TransferPace> pace_;
    bool too_slow_ = false;
    // Set when the bytes so far and the next piece would pass the client's size.
    bool too_long_ = false;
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

std::expected<void, std::string> download_verified_file(const std::filesystem::path& game_folder, std::string url,
                                                        const FileEntry& entry, const DownloadFiles& files,
                                                        bridge::EventSink& events, const DownloadSettings& settings) {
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
        return std::unexpected(cancelled_error());
    }
    if (auto saved = download.partial().install_as(game_folder / files.target); !saved) {
        return std::unexpected(save_failed(saved.error(), game_folder));
    }
    return {};
}

std::expected<void, std::string> download_update(const std::filesystem::path& game_folder, std::string_view site_url,
                                                 const UpdateInfo& info, bridge::EventSink& events,
                                                 const DownloadSettings& settings) {
    if (!info.file) return std::unexpected("No file entry found");
    const FileEntry& entry = *info.file;
    // The segments go in as they stand; libcurl refuses an address it cannot parse.
    std::string url = std::string(site_url) + "/download/" + entry.os + "/" + entry.version;
    if (auto saved =
            download_verified_file(game_folder, std::move(url), entry, client_download_files, events, settings);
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
