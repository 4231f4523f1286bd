#pragma once

// The steps that every publish takes in the same way, whatever it releases:
// the key and the site's lock taken, its file copied towards its download
// address, its record signed, and both landed in an order a launcher can rely on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_digest.hpp"
#include "interrupted_publish.hpp"
#include "platform/atomic_file.hpp"
#include "signing_key.hpp"
#include "site_lock.hpp"

namespace velmor::release {

// What a publish holds from its start to its end.
struct PublishStart {
    SigningKey key;
    // The key's public half, in the build setting's form.
    std::string public_key;
    // Held to the end: the serial read after it stays the last until the publish is done.
    SiteLock lock;
    // What finishing a publish that was cut short did, one line each.
    std::vector<std::string> notes;
};

// Loads the secret key, locks the site folder (making it if needed) and
// completes or undoes a publish that was cut short.
[[nodiscard]] std::expected<PublishStart, std::string> start_publish(const std::filesystem::path& secret_key,
                                                                     const std::filesystem::path& site);

// The serial that follows `serial`, the one that `record_file` carries now;
// none follows the highest there is.
[[nodiscard]] std::expected<std::uint64_t, std::string> next_serial(const std::filesystem::path& record_file,
                                                                    std::uint64_t serial);

// A release's file on its way to its download address in the site folder.
struct StagedDownload {
    // The address, relative to the site folder.
    std::filesystem::path relative;
    // The bytes, in a new file beside the target until landed.
    platform::FileReplacement copy;
    FileDigest digest;
    // The version is published already, with these very bytes: nothing to put in place.
    bool already_there = false;
};

// Copies `source` into a new file beside the site's `relative` path, hashing
// it on the way, so that a large file need not fit in memory. A file already
// at the address must hold the same bytes: a published version is never
// changed, since launchers may hold its digest already. `what` names the file
// in errors ("client", "installer").
[[nodiscard]] std::expected<StagedDownload, std::string> stage_download(const std::filesystem::path& source,
                                                                        const SiteLock& lock,
                                                                        std::filesystem::path relative,
                                                                        std::string_view what);

// The record `name` with `text`, then its signature `name` + ".sig" (Base64
// of r || s and a line break), checked against `public_key` before anything
// is written.
[[nodiscard]] std::expected<std::vector<SiteFile>, std::string> signed_record(const SigningKey& key,
                                                                              const std::string& public_key,
                                                                              const std::string& name,
                                                                              const std::string& text);

// Records the publish, puts the download in place, then replaces `files` in
// their order: the server never names a file that is not there yet, and a
// launcher that meets the new record beside the old signature fetches both
// once more. A publish cut short is completed or undone by the next.
[[nodiscard]] std::expected<void, std::string> land_publish(const SiteLock& lock, StagedDownload& download,
                                                            const std::vector<SiteFile>& files);

}  // namespace velmor::release
