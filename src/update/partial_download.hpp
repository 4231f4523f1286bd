#pragma once

// The bytes of an unfinished client download, kept in the game folder so that
// the next attempt, in this run or the next, carries on where they stopped:
// `client.jar.partial` holds the bytes, `client.jar.partial.json` says what
// they are the start of.

#include <chrono>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"
#include "platform/partial_file.hpp"
#include "update/files.hpp"
#include "update/records.hpp"
#include "platform/sha256.hpp"

namespace velmor::update {

inline constexpr std::string_view partial_file_name = "client.jar.partial";
inline constexpr std::string_view partial_record_name = "client.jar.partial.json";

// The game folder's files of one kind of download: the client's, or another
// file fetched the same way (the launcher's own installer).
struct DownloadFiles {
    std::string_view target;  // the verified file
    std::string_view bytes;   // the bytes so far
    std::string_view record;  // what they are the start of
    std::string_view what;    // what the file is, for the log's notes
};
inline constexpr DownloadFiles client_download_files{client_file_name, partial_file_name, partial_record_name,
                                                     "client"};

// A partial older than this is given up at start-up: the site has surely
// moved on, and its bytes only take up room.
inline constexpr std::chrono::hours partial_lifetime{24 * 7};

struct PartialRecord {
    // The file entry that the bytes belong to.
    std::string version;
    std::uint64_t size = 0;
    std::string hash;
    // The site's validator for the bytes (its ETag, else its Last-Modified),
    // sent back as If-Range; empty when the site sent neither.
    std::string validator;
};

// Whether the bytes recorded by `record` are the start of the file `entry` names.
[[nodiscard]] bool belongs_to(const PartialRecord& record, const FileEntry& entry);

// The record beside the partial bytes, when there is a readable one.
[[nodiscard]] std::optional<PartialRecord> read_partial_record(const std::filesystem::path& game_folder,
                                                               const DownloadFiles& files = client_download_files);

// The bytes of one file entry held so far, with the digest of all of them.
// The record is written before the bytes change, so that bytes never lie
// beside a record of other bytes.
class PartialDownload {
public:
    PartialDownload(std::filesystem::path game_folder, FileEntry entry,
                    const DownloadFiles& files = client_download_files);

    // Takes up bytes that an earlier attempt left for this entry, hashing
    // them; leftovers of another entry, or more bytes than the entry's size,
    // are removed, and so is whatever stands in the place of either file
    // without being a regular file (a folder is set aside). Gives a note for
    // the log about each thing it found.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> take_up_earlier_bytes();

    [[nodiscard]] std::uint64_t held() const { return file_ ? file_->size() : 0; }
    [[nodiscard]] const std::string& validator() const { return record_.validator; }

    // Drops the bytes held, if any, and gets ready to take the file from its
    // first byte, recording `validator` as the bytes' validator.
    [[nodiscard]] std::expected<void, std::string> start_over(const std::string& validator);
    [[nodiscard]] std::expected<void, std::string> append(std::string_view piece);
    [[nodiscard]] std::string hex_digest();
    // Puts the bytes in place of `target` and removes the record.
    [[nodiscard]] std::expected<void, std::string> install_as(const std::filesystem::path& target);
    // Removes the bytes and their record.
    void discard();

private:
    void restart_digest();

    std::filesystem::path game_folder_;
    FileEntry entry_;
    DownloadFiles files_;
    PartialRecord record_;
    // Open from the first byte held until the install or the discard.
    std::optional<platform::PartialFile> file_;
    std::optional<platform::Sha256> digest_;
};

// Removes a partial download that no later attempt can use: one without a
// readable record, or one older than `partial_lifetime`. A partial that a
// running launcher is writing stays.
void discard_stale_partial(const std::filesystem::path& game_folder, std::filesystem::file_time_type now,
                           const DownloadFiles& files = client_download_files);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::PartialRecord> {
    using T = velmor::update::PartialRecord;
    static constexpr std::string_view name = "PartialRecord";
    static constexpr auto fields = std::tuple{
        field("version", &T::version),
        field("size", &T::size),
        field("hash", &T::hash),
        field("validator", &T::validator),
    };
};
