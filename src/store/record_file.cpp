#include "store/record_file.hpp"

#include <ctime>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/folders.hpp"

namespace velmor::store {
namespace {

bool needs_keeping(const std::filesystem::path& path, RecordCheck reads) {
    // A folder in the file's place is left alone: the save fails on it and destroys nothing.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    auto text = platform::read_regular_file(path);
    if (!text) return text.error() == platform::ReadFailure::Unreadable;
    return !reads(*text);
}

std::string utc_time_stamp() {
    std::time_t now = std::time(nullptr);
    char text[32];
    // Saves run one at a time on the main thread, so gmtime's shared result is safe here.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", std::gmtime(&now));
    return text;
}

}  // namespace

std::expected<std::filesystem::path, std::string> keep_beside(const std::filesystem::path& path,
                                                              std::string_view reason) {
    std::string suffix = ".";
    suffix += reason;
    suffix += "-";
    suffix += utc_time_stamp();
    return platform::keep_under_second_name(path, suffix);
}

std::expected<void, std::string> write_json_file(const std::filesystem::path& path, const Json& value,
                                                 RecordCheck reads, const KeptCopyNotice& notice) {
    if (needs_keeping(path, reads)) {
        auto kept = keep_beside(path, "damaged");
        if (!kept) return std::unexpected(kept.error());
        if (notice) notice(*kept);
    }
    platform::create_private_folders(path.parent_path());
    return platform::replace_file(path, record::to_pretty_text(value), platform::FileAccess::OwnerOnly);
}

}  // namespace velmor::store
