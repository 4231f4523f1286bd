/*
 * Keeps the bytes of one unfinished download and their JSON record in the game folder, so that an
 * attempt can take them up, extend them, start over, install them or drop them. A PartialDownload
 * is built for one file entry; take_up_earlier_bytes then adopts or removes leftovers, and
 * start_over, append, hex_digest and install_as follow as the transfer goes. The running SHA-256
 * stays in step with the bytes held: it is fed the leftovers on take-up and each appended piece,
 * and it restarts whenever the bytes are cleared. discard_stale_partial works on the files alone,
 * without an object, for use at start-up.
 */
#include "update/partial_download.hpp"

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"

namespace velmor::update {
namespace {

// "Moved" or "Removed" follows whether the entry was set aside, and only the file name of the
// place it went to is given.
std::string cleared_note(std::string_view name, const platform::ClearedEntry& cleared) {
    std::string note = std::string(cleared.moved_to ? "Moved " : "Removed ") + std::string(name) + ", which was " +
                       cleared.found + ", not a file";
    if (cleared.moved_to) note += ", aside to " + cleared.moved_to->filename().string();
    return note;
}

}  // namespace

bool belongs_to(const PartialRecord& record, const FileEntry& entry) {
    // The validator takes no part in the match.
    return record.version == entry.version && record.size == entry.size && record.hash == entry.hash;
}

std::optional<PartialRecord> read_partial_record(const std::filesystem::path& game_folder, const DownloadFiles& files) {
    auto text = platform::read_whole_file(game_folder / files.record);
    // A missing file and a record that does not parse both read as no record.
    if (!text) return std::nullopt;
    auto record = record::from_text<PartialRecord>(*text);
    if (!record) return std::nullopt;
    return std::move(*record);
}

PartialDownload::PartialDownload(std::filesystem::path game_folder, FileEntry entry, const DownloadFiles& files)
    : game_folder_(std::move(game_folder)), entry_(std::move(entry)), files_(files) {
    // The digest exists from the start, so every later update and hex_digest has one to use.
    restart_digest();
}

void PartialDownload::restart_digest() {
    // Destroying and rebuilding the digest starts it over from no bytes.
    digest_.reset();
    digest_.emplace();
}

std::expected<std::vector<std::string>, std::string> PartialDownload::take_up_earlier_bytes() {
    std::vector<std::string> notes;
    // A link, a FIFO or a folder in place of either file would refuse every
    // attempt to write it, and a link must not be followed.
    for (auto name : {files_.bytes, files_.record}) {
        auto cleared = platform::clear_unless_regular_file(game_folder_ / name);
        if (!cleared) return std::unexpected(cleared.error());
        if (*cleared) notes.push_back(cleared_note(name, **cleared));
    }

    auto record = read_partial_record(game_folder_, files_);
    std::error_code error;
    // exists gives false on an error as well, so a folder that cannot be looked into counts as
    // having no bytes.
    bool bytes_present = std::filesystem::exists(game_folder_ / files_.bytes, error);
    if (!bytes_present) {
        // A record without bytes describes nothing and is removed.
        std::filesystem::remove(game_folder_ / files_.record, error);
        return notes;
    }
    if (!record || !belongs_to(*record, entry_)) {
        std::string what = record ? "a partial download of another " + std::string(files_.what)
                                  : "a partial download without a readable record";
        // If another launcher holds the bytes, both files stay so that its record still matches
        // its bytes; this attempt goes on with no file open and held() at 0.
        if (platform::remove_unless_in_use(game_folder_ / files_.bytes)) {
            std::filesystem::remove(game_folder_ / files_.record, error);
            notes.push_back("Discarded " + what);
        } else {
            notes.push_back("Could not discard " + what + ": another launcher may be using it");
        }
        return notes;
    }

    // The bytes are opened before they are judged; record_ then carries the earlier attempt's
    // validator, which validator() gives back.
    auto opened = platform::PartialFile::open(game_folder_ / files_.bytes);
    if (!opened) return std::unexpected(opened.error());
    file_.emplace(std::move(*opened));
    record_ = std::move(*record);
    // More bytes than the entry's size cannot be its start: for example, 1,200 bytes held for an
    // entry of 1,000 are removed.
    if (file_->size() > entry_.size) {
        discard();
        notes.push_back("Discarded a partial download longer than the " + std::string(files_.what));
        return notes;
    }
    // Hashing the held bytes lets hex_digest cover the whole file, even though only the rest is
    // fetched.
    if (auto read = file_->read([&](std::string_view piece) { digest_->update(piece); }); !read) {
        discard();
        notes.push_back("Discarded a partial download that could not be read: " + read.error());
        return notes;
    }
    notes.push_back("Resuming the download of " + entry_.version + " at byte " + std::to_string(file_->size()) +
                    " of " + std::to_string(entry_.size));
    return notes;
}

std::expected<void, std::string> PartialDownload::start_over(const std::string& validator) {
    // Held first, so that bytes another launcher is writing keep their own record.
    if (!file_) {
        auto opened = platform::PartialFile::open(game_folder_ / files_.bytes);
        if (!opened) return std::unexpected(opened.error());
        file_.emplace(std::move(*opened));
    }
    // The new record is saved before the bytes are cleared; if saving fails, the held bytes and
    // the digest are left as they were.
    record_ =
        PartialRecord{.version = entry_.version, .size = entry_.size, .hash = entry_.hash, .validator = validator};
    if (auto saved =
            platform::replace_file(game_folder_ / files_.record, record::to_pretty_text(record::to_json(record_)));
        !saved) {
        return saved;
    }
    // The digest restarts together with the bytes, so after the clear it again covers exactly what
    // is held.
    restart_digest();
    return file_->clear();
}

std::expected<void, std::string> PartialDownload::append(std::string_view piece) {
    // The file is opened only by take_up_earlier_bytes, when it keeps bytes, or by start_over, so
    // one of them must have done so before a piece arrives; a piece enters the digest only once it
    // has been appended.
    if (auto appended = file_->append(piece); !appended) return appended;
    digest_->update(piece);
    return {};
}

std::string PartialDownload::hex_digest() {
    return digest_->hex_digest();
}

std::expected<void, std::string> PartialDownload::install_as(const std::filesystem::path& target) {
    // A body that never came (an empty answer) still installs as an empty file.
    if (!file_) {
        if (auto begun = start_over({}); !begun) return begun;
    }
    // Once the bytes are the target, the file is let go and the record goes too.
    if (auto installed = file_->install_as(target); !installed) return installed;
    file_.reset();
    std::error_code error;
    // The error_code form means that a record which cannot be removed does not fail the install.
    std::filesystem::remove(game_folder_ / files_.record, error);
    return {};
}

void PartialDownload::discard() {
    // A held file is removed through its handle; otherwise the bytes go only if no other launcher
    // is using them.
    if (file_) {
        file_->remove();
        file_.reset();
    } else {
        platform::remove_unless_in_use(game_folder_ / files_.bytes);
    }
    std::error_code error;
    std::filesystem::remove(game_folder_ / files_.record, error);
    // Clearing record_ leaves validator() empty until the next start_over.
    record_ = {};
    restart_digest();
}

void discard_stale_partial(const std::filesystem::path& game_folder, std::filesystem::file_time_type now,
                           const DownloadFiles& files) {
    auto bytes = game_folder / files.bytes;
    std::error_code error;
    // Any error reading the time counts as there being no bytes.
    auto changed = std::filesystem::last_write_time(bytes, error);
    bool bytes_present = !error;
    // A missing or unreadable record alone makes the partial stale, whatever its age; with a
    // readable record, only bytes older than partial_lifetime are stale: bytes last written eight
    // days before now are removed, bytes from six days before stay.
    bool stale = !read_partial_record(game_folder, files) || (bytes_present && now - changed > partial_lifetime);
    if (!stale) return;
    // The record goes only with its bytes, so that bytes never stay without one.
    if (platform::remove_unless_in_use(bytes)) std::filesystem::remove(game_folder / files.record, error);
}

}  // namespace velmor::update
