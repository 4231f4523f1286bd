#include "update/download.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/atomic_file.hpp"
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

// The declared length only sizes the buffer up front; a length that cannot be
// reserved is no reason to fail, the buffer then grows as pieces arrive.
void reserve_if_possible(std::string& buffer, std::uint64_t length) {
    try {
        buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.max_size())));
    } catch (const std::length_error&) {
    } catch (const std::bad_alloc&) {
    }
}

// The received client: bytes, digest and progress, fed piece by piece.
class Reception {
public:
    Reception(const FileEntry& entry, bridge::EventSink& events, StreamedFile& file)
        : entry_(entry), events_(events), file_(file) {}

    void start(const platform::http::ResponseHead& head) {
        file_.settle();
        body_.clear();
        file_.extend(body_.data(), 0);
        if (head.content_length) reserve_if_possible(body_, *head.content_length);
        auto total = head.content_length ? head.content_length : std::optional<std::uint64_t>(entry_.size);
        meter_.emplace(total, ProgressMeter::Clock::now());
    }

    void take(std::string_view piece) {
        if (!meter_) start({});
        // Growing past the reservation moves the bytes the file writer reads.
        if (body_.size() + piece.size() > body_.capacity()) file_.settle();
        body_.append(piece);
        file_.extend(body_.data(), body_.size());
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
    [[nodiscard]] const std::string& body() const { return body_; }

private:
    const FileEntry& entry_;
    bridge::EventSink& events_;
    StreamedFile& file_;
    std::string body_;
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

std::expected<void, std::string> download_update(const std::filesystem::path& launcher_folder,
                                                 std::string_view site_url, const UpdateInfo& info,
                                                 bridge::EventSink& events, const platform::http::Trust& trust) {
    if (!info.file) return std::unexpected("No file entry found");
    const FileEntry& entry = *info.file;
    // The segments go in as they stand; libcurl refuses an address it cannot parse.
    std::string url = std::string(site_url) + "/download/" + entry.os + "/" + entry.version;

    // The client is written out while it arrives and put in place only once verified.
    StreamedFile client_file(launcher_folder / client_file_name);
    Reception reception(entry, events, client_file);
    auto head = platform::http::get_in_pieces(
        url, {.total_time_limit = std::nullopt, .trust = trust}, [&](const platform::http::ResponseHead& head) { reception.start(head); },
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
        return std::unexpected("Failed to save file: " + saved.error());
    }
    auto manifest = local_manifest_text(info);
    if (!manifest) return std::unexpected(manifest.error());
    if (auto saved = platform::replace_file(launcher_folder / local_manifest_name, *manifest); !saved) {
        return std::unexpected(saved.error());
    }
    return {};
}

}  // namespace velmor::update
