#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "file_digest.hpp"
#include "platform/atomic_file.hpp"

namespace velmor::release {

// A release's file on its way to its download address in the site folder.
struct StagedDownload {
    // The bytes, in a new file beside the target until committed.
    platform::FileReplacement copy;
    FileDigest digest;
    // The version is published already, with these very bytes: nothing to commit.
    bool already_there = false;
};

// Copies `source` into a new file beside `site` / `relative`, hashing it on
// the way, so that a large file need not fit in memory. A file already at the
// address must hold the same bytes: a published version is never changed,
// since launchers may hold its digest already. `what` names the file in
// errors ("client", "installer").
[[nodiscard]] std::expected<StagedDownload, std::string> stage_download(const std::filesystem::path& source,
                                                                        const std::filesystem::path& site,
                                                                        const std::filesystem::path& relative,
                                                                        std::string_view what);

}  // namespace velmor::release
