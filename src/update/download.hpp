#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/bridge.hpp"
#include "platform/http_client.hpp"
#include "update/partial_download.hpp"
#include "update/records.hpp"
#include "update/retry.hpp"

namespace velmor::update {

// A transfer that has received nothing for this long is given up.
inline constexpr std::chrono::seconds default_idle_time_limit{120};

struct DownloadSettings {
    platform::http::Trust trust;
    std::chrono::milliseconds idle_time_limit = default_idle_time_limit;
    // Requested when the launcher closes: the download ends at once, in a
    // transfer or in a pause between attempts, and keeps the bytes it has.
    std::stop_token stop;
    RetrySchedule retry;
};

// Downloads the client named by the check's standalone entry, verifies its
// SHA-256 against the entry's `hash` and installs it as `client.jar` in the
// game folder, then records the version in the local manifest. Sends
// "download-progress" events while the body arrives.
//
// The body goes straight to a partial file beside `client.jar` and through the
// digest as it arrives, so memory use does not grow with the file. The partial
// file outlives a failed call, a close or a crash, and the next attempt asks
// only for the bytes that are missing (Range, with If-Range carrying the
// site's validator); a site that sends the whole file again, or a different
// one, starts it over; a partial answer that ends short of the file is
// followed by a request for the rest. When the network lets an attempt down
// (a connection cut or refused, a stall, a transfer slower than
// `settings.retry.low_speed`, a 429 or 5xx answer) the download pauses and tries
// again by `settings.retry`, writing one line per retry to the launcher log,
// until too many attempts in a row make no headway (see Headway); the caller
// sees only the last failure. A body longer than the entry's `size`, a failed
// write, an answer that cannot be the client, or a 4xx answered to a request
// for the rest (which keeps the bytes held for the next start) ends the
// download at once. Each file is replaced whole or not at all, the client
// first and only once the digest of all its bytes matches, so a failure never
// leaves a damaged client that the local manifest vouches for; a digest that
// does not match removes the partial file. A missing game folder is made
// first, open to its owner alone; an error about either file names the folder.
[[nodiscard]] std::expected<void, std::string> download_update(const std::filesystem::path& game_folder,
                                                               std::string_view site_url, const UpdateInfo& info,
                                                               bridge::EventSink& events,
                                                               const DownloadSettings& settings = {});

// Downloads `entry` from `url` into the game folder as `files.target` by the
// same rules as the client above (partial file, resuming, retries, the
// entry's size as the bound), and installs it only once its SHA-256 matches
// the entry's `hash`.
[[nodiscard]] std::expected<void, std::string> download_verified_file(const std::filesystem::path& game_folder,
                                                                      std::string url, const FileEntry& entry,
                                                                      const DownloadFiles& files,
                                                                      bridge::EventSink& events,
                                                                      const DownloadSettings& settings);

}  // namespace velmor::update
