#include "platform/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/hex.hpp"
#include "platform/linux/owned_descriptor.hpp"
#include "platform/linux/posix_io.hpp"
#include "platform/random.hpp"
#include "platform/replacement_names.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {
namespace {

using replacement_names::new_file_marker;
constexpr mode_t owner_only = 0600;
constexpr mode_t plain = 0644;

std::string random_suffix() {
    if (auto key = random_key()) return to_hex(std::span(*key).first(3));
    return std::to_string(::getpid());
}

// Opens a file that did not exist before, next to the target. It stays locked
// while it is written, which tells a starting launcher that it is no leftover.
OwnedDescriptor create_sibling(const std::filesystem::path& target, std::filesystem::path& created, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = target;
        created += std::string(new_file_marker) + random_suffix();
        OwnedDescriptor file(::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (file) ::flock(file.get(), LOCK_EX);
        if (file || errno != EEXIST) return file;
    }
    return OwnedDescriptor();
}

// The replacement keeps the permissions of the file it replaces, as a rewrite
// in place would; a file the user restricted must not become readable by
// others. An owner-only file loses any wider permission it had. The
// set-user-ID, set-group-ID and sticky bits never carry over: the old name may
// be a link to any file at all.
bool copy_permissions(const std::filesystem::path& target, int fd, FileAccess access) {
    if (access == FileAccess::Plain) return true;
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return true;
    mode_t mode = existing.st_mode & 0777;
    if (access == FileAccess::OwnerOnly) mode &= owner_only;
    return ::fchmod(fd, mode) == 0;
}

}  // namespace

struct FileReplacement::State {
    OwnedDescriptor file;
};

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path created,
                                 std::unique_ptr<State> state)
    : target_(std::move(target)), created_(std::move(created)), state_(std::move(state)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      created_(std::exchange(other.created_, {})),
      state_(std::move(other.state_)),
      appended_(other.appended_),
      written_back_(other.written_back_) {}

std::expected<FileReplacement, std::string> FileReplacement::begin(const std::filesystem::path& target,
                                                                   FileAccess access) {
    std::filesystem::path created;
    mode_t mode = access == FileAccess::OwnerOnly ? owner_only : access == FileAccess::Plain ? plain : 0666;
    OwnedDescriptor file = create_sibling(target, created, mode);
    if (!file) return std::unexpected(describe_system_error(errno));
    int fd = file.get();
    FileReplacement replacement(target, std::move(created), std::make_unique<State>(std::move(file)));
    if (!copy_permissions(target, fd, access)) return std::unexpected(replacement.fail(errno).error());
    return replacement;
}

FileReplacement::~FileReplacement() {
    if (state_) state_->file.reset();
    if (!created_.empty()) ::unlink(created_.c_str());
}

std::expected<void, std::string> FileReplacement::fail(int error_number) {
    state_->file.reset();
    if (!created_.empty()) ::unlink(created_.c_str());
    created_.clear();
    return std::unexpected(describe_system_error(error_number));
}

std::expected<void, std::string> FileReplacement::append(std::string_view bytes) {
    int fd = state_->file.get();
    if (fd < 0) return std::unexpected(describe_system_error(EBADF));
    if (!write_all(fd, bytes)) return fail(errno);
    // Start writing large files back to disk as they grow, so that the flush
    // in `commit` has little left to do. Only a hint: failures are ignored.
    constexpr long long writeback_step = 8 << 20;
    appended_ += static_cast<long long>(bytes.size());
    if (appended_ - written_back_ >= writeback_step) {
        ::sync_file_range(fd, written_back_, appended_ - written_back_, SYNC_FILE_RANGE_WRITE);
        written_back_ = appended_;
    }
    return {};
}

std::expected<void, std::string> FileReplacement::commit() {
    if (!state_->file) return std::unexpected(describe_system_error(EBADF));
    if (::fsync(state_->file.get()) != 0) return fail(errno);
    if (!state_->file.close()) return fail(errno);
    if (::rename(created_.c_str(), target_.c_str()) != 0) return fail(errno);
    created_.clear();
    sync_folder(target_.parent_path());
    return {};
}

void remove_interrupted_replacements(const std::filesystem::path& folder,
                                     std::initializer_list<std::string_view> target_names) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!replacement_names::is_new_file_of(entry.path().filename().string(), target_names)) continue;

        // Only a regular file that no running launcher holds locked is a leftover.
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
        }
        ::close(fd);
    }
}

namespace {

std::filesystem::path made_private(std::filesystem::path kept) {
    struct stat status {};
    if (::lstat(kept.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::chmod(kept.c_str(), owner_only);
    return kept;
}

}  // namespace

std::expected<std::filesystem::path, std::string> keep_under_second_name(const std::filesystem::path& path,
                                                                         std::string_view suffix) {
    std::filesystem::path base = path;
    base += suffix;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path kept = base;
        // Appended piece by piece: GCC 12 at -O3 takes `"-" + std::to_string(...)`,
        // an insertion at the front of a temporary, for an overlapping copy (-Wrestrict).
        if (attempt > 0) {
            kept += "-";
            kept += std::to_string(attempt);
        }
        if (::link(path.c_str(), kept.c_str()) == 0) return made_private(kept);
        if (errno == EEXIST) continue;
        // A file system without hard links: move the entry aside instead.
        struct stat taken {};
        if (::lstat(kept.c_str(), &taken) == 0) continue;
        if (::rename(path.c_str(), kept.c_str()) == 0) return made_private(kept);
        return std::unexpected(describe_system_error(errno));
    }
    return std::unexpected(describe_system_error(EEXIST));
}

}  // namespace velmor::platform
