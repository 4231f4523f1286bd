#pragma once

// A publish changes several files of the site folder, and a publish that is
// killed or fails on the way must not leave the site half changed for long.
// While it runs, it keeps a record in the site folder: first the files it is
// about to create (a client's download), then, once they are in place, the
// whole new content of each file of the folder's root it replaces (the
// manifest, then its signature). Whoever next holds the site's lock finds the
// record: an interrupted publish that had recorded its new files is
// completed, one that had not is undone, and the new files of replacements
// that the kill cut short are removed.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "site_lock.hpp"

namespace velmor::release {

inline constexpr std::string_view publish_record_name = ".velmor-publish.pending";

// A file of the site folder's root and its whole new content.
struct SiteFile {
    std::string name;
    std::string contents;
};

class PublishInProgress {
public:
    // Records `created` (paths relative to the site folder that do not exist
    // yet) before the caller creates them.
    [[nodiscard]] static std::expected<PublishInProgress, std::string> begin(
        const SiteLock& lock, std::vector<std::filesystem::path> created);

    PublishInProgress(PublishInProgress&& other) noexcept;
    PublishInProgress& operator=(PublishInProgress&&) = delete;
    PublishInProgress(const PublishInProgress&) = delete;
    PublishInProgress& operator=(const PublishInProgress&) = delete;
    // Without a call of `finish`, the publish is undone: what it created goes.
    ~PublishInProgress();

    // Records `files`, then replaces each whole, in order, then drops the
    // record. From the moment they are recorded the publish counts as made:
    // when a replacement fails, the record stays for the next run to complete.
    [[nodiscard]] std::expected<void, std::string> finish(const std::vector<SiteFile>& files);

private:
    PublishInProgress(std::filesystem::path site, std::vector<std::filesystem::path> created)
        : site_(std::move(site)), created_(std::move(created)) {}
    std::filesystem::path site_;
    std::vector<std::filesystem::path> created_;
    bool undo_ = true;
};

// Completes or undoes the publish that the site's record names, if any, and
// removes what interrupted replacements left in the folder's root and under
// "download". Says what it did, one line each; nothing when all was in order.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> finish_interrupted_publish(const SiteLock& lock);

}  // namespace velmor::release
