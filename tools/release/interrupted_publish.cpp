/*
 * Keeps a publish into the site folder recoverable by writing a record file before each change.
 * PublishInProgress::begin records the paths about to be created. finish rewrites the record with
 * the whole new contents of the root files, disarms the undo, replaces those files and then
 * removes the record. The destructor removes what was created if finish never recorded.
 * finish_interrupted_publish, run under the site lock, reads that record back and completes or
 * undoes the publish. It then sweeps the new files of cut-short replacements from the root and the
 * download tree.
 */
#include "interrupted_publish.hpp"

#include <algorithm>

#include "foundation/record.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/replacement_names.hpp"

namespace velmor::release {

// A record written by begin fills only created, and one written by finish fills only files. A
// non-empty files list is what marks the publish as made.
struct PublishRecord {
    std::vector<std::string> created;
    std::vector<SiteFile> files;
};

}  // namespace velmor::release

template <>
struct velmor::record::Schema<velmor::release::SiteFile> {
    using T = velmor::release::SiteFile;
    static constexpr std::string_view name = "SiteFile";
    static constexpr auto fields = std::tuple{field("name", &T::name), field("contents", &T::contents)};
};

template <>
struct velmor::record::Schema<velmor::release::PublishRecord> {
    using T = velmor::release::PublishRecord;
    static constexpr std::string_view name = "PublishRecord";
    static constexpr auto fields =
        std::tuple{field("created", &T::created, Presence::Defaulted), field("files", &T::files, Presence::Defaulted)};
};

namespace velmor::release {
namespace {

std::expected<void, std::string> write_record(const std::filesystem::path& site, const PublishRecord& record) {
    const auto file = site / publish_record_name;
    auto written =
        platform::replace_file(file, record::to_pretty_text(record::to_json(record)), platform::FileAccess::OwnerOnly);
    if (!written) return std::unexpected("could not write " + file.string() + ": " + written.error());
    return {};
}

// A path the record may name: inside the site folder, below its root.
bool is_inside_site(const std::filesystem::path& relative) {
    // For example, "download/standalone/1.2/client.zip" passes. "manifest.json" (no parent),
    // "/etc/x" and "download/../x" are refused, so removal stays below a sub-folder of the site.
    if (relative.empty() || relative.is_absolute() || !relative.has_parent_path()) return false;
    return std::ranges::none_of(relative, [](const auto& part) { return part == ".." || part == "."; });
}

// A name of the folder's root that the record may replace.
bool is_root_file_name(std::string_view name) {
    // Only a single name with no slash or NUL, and not "." or "..", may be replaced.
    // finish_interrupted_publish refuses a record that names anything else.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string> remove_created(const std::filesystem::path& site, const std::vector<std::string>& created) {
    std::vector<std::string> removed;
    for (const auto& name : created) {
        std::error_code error;
        // Paths that fail the check or cannot be removed are skipped silently; only those actually
        // removed are reported.
        if (is_inside_site(name) && std::filesystem::remove(site / name, error)) removed.push_back(name);
    }
    return removed;
}

std::expected<void, std::string> replace_each(const std::filesystem::path& site, const std::vector<SiteFile>& files) {
    for (const auto& file : files) {
        // Stops at the first failure and leaves the later files as they were.
        if (auto written = platform::replace_file(site / file.name, file.contents); !written) {
            return std::unexpected("could not write " + (site / file.name).string() + ": " + written.error());
        }
    }
    return {};
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The new files of replacements in `folder` that no running writer holds, by name.
std::vector<std::string> remove_leftovers_in(const std::filesystem::path& site, const std::filesystem::path& folder) {
    // Names are gathered before anything is removed, so the directory is not changed while it is
    // being iterated.
    std::vector<std::pair<std::filesystem::path, std::string>> candidates;  // each new file and its target's name
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The target is the name up to the last marker, or the whole name when there is none;
        // is_new_file_of then judges the pair.
        std::string target = name.substr(0, name.rfind(platform::replacement_names::new_file_marker));
        if (platform::replacement_names::is_new_file_of(name, {target})) candidates.emplace_back(entry.path(), target);
    }
    std::vector<std::string> removed;
    for (const auto& [candidate, target] : candidates) {
        platform::remove_interrupted_replacements(folder, {target});
        // remove_interrupted_replacements decides what goes. A candidate counts as removed only if
        // it no longer exists afterwards, checked without following a link.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
            removed.push_back(std::filesystem::relative(candidate, site, error).generic_string());
        }
    }
    std::ranges::sort(removed);
    return removed;
}

std::vector<std::string> remove_leftovers(const std::filesystem::path& site) {
    auto removed = remove_leftovers_in(site, site);
    std::error_code error;
    const auto downloads = site / "download";
    // Without a real download folder (one that is missing or a link), only the root is swept.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(downloads, error))) return removed;
    std::vector<std::filesystem::path> folders{downloads};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error)) folders.push_back(entry.path());
    }
    for (const auto& folder : folders) {
        // Each folder's list comes sorted and is appended after the root's, so the whole result is
        // grouped by folder, not sorted overall.
        std::ranges::move(remove_leftovers_in(site, folder), std::back_inserter(removed));
    }
    return removed;
}

}  // namespace

std::expected<PublishInProgress, std::string> PublishInProgress::begin(const SiteLock& lock,
                                                                       std::vector<std::filesystem::path> created) {
    PublishRecord record;
    for (const auto& path : created) record.created.push_back(path.generic_string());
    // The record is written before the caller creates anything, so a kill after creation still
    // leaves a record listing what to undo.
    if (auto written = write_record(lock.site(), record); !written) return std::unexpected(written.error());
    return PublishInProgress(lock.site(), std::move(created));
}

PublishInProgress::PublishInProgress(PublishInProgress&& other) noexcept
    : site_(std::move(other.site_)), created_(std::move(other.created_)), undo_(other.undo_) {
    other.undo_ = false;
}

PublishInProgress::~PublishInProgress() {
    if (!undo_) return;
    std::error_code error;
    // Errors are ignored: each path is tried, and the record is removed regardless.
    for (const auto& path : created_) std::filesystem::remove(site_ / path, error);
    std::filesystem::remove(site_ / publish_record_name, error);
}

std::expected<void, std::string> PublishInProgress::finish(const std::vector<SiteFile>& files) {
    PublishRecord record{.created = {}, .files = files};
    // If recording fails, undo_ is still set, and the destructor removes what begin recorded.
    if (auto written = write_record(site_, record); !written) return written;
    // Disarmed only once the files are recorded. From here on, a failure leaves the record for
    // finish_interrupted_publish to complete instead of undoing it.
    undo_ = false;
    if (auto replaced = replace_each(site_, files); !replaced) {
        return std::unexpected(replaced.error() + "; the next publish or verify completes this publish");
    }
    std::error_code error;
    std::filesystem::remove(site_ / publish_record_name, error);
    return {};
}

std::expected<std::vector<std::string>, std::string> finish_interrupted_publish(const SiteLock& lock) {
    const auto& site = lock.site();
    const auto record_file = site / publish_record_name;
    std::vector<std::string> lines;
    auto text = platform::read_regular_file(record_file);
    // A missing record is the normal case; any other read failure stops the run.
    if (!text && text.error() != platform::ReadFailure::Missing) {
        return std::unexpected("could not read " + record_file.string());
    }
    if (text) {
        auto record = record::from_text<PublishRecord>(*text);
        // A record naming anything but a plain root file name is refused as a whole, before any
        // file is written.
        if (!record || !std::ranges::all_of(record->files, is_root_file_name, &SiteFile::name)) {
            return std::unexpected(record_file.string() + " is no record of an interrupted publish" +
                                   (record ? "" : ": " + record.error()) + "; look at it, then remove it");
        }
        // Recorded files mean finish got as far as recording, so the publish is completed.
        // Otherwise only the paths begin created are removed.
        if (!record->files.empty()) {
            if (auto replaced = replace_each(site, record->files); !replaced) return std::unexpected(replaced.error());
            std::vector<std::string> names;
            for (const auto& file : record->files) names.push_back(file.name);
            lines.push_back("Completed an interrupted publish: wrote " + joined(names));
        } else {
            auto removed = remove_created(site, record->created);
            lines.push_back("Undid an interrupted publish" + (removed.empty() ? std::string(" (it had created nothing)")
                                                                              : ": removed " + joined(removed)));
        }
        std::error_code error;
        std::filesystem::remove(record_file, error);
        // A record left in place would be acted on again by the next run, so failing to remove it
        // is an error.
        if (error) return std::unexpected("could not remove " + record_file.string() + ": " + error.message());
    }
    // Leftovers are swept whether or not a record was found.
    if (auto leftovers = remove_leftovers(site); !leftovers.empty()) {
        lines.push_back("Removed what an interrupted publish left: " + joined(leftovers));
    }
    return lines;
}

}  // namespace velmor::release
