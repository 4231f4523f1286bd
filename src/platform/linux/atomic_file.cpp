#include "platform/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/hex.hpp"
#include "platform/linux/posix_io.hpp"
#include "platform/random.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {
namespace {

std::string random_suffix() {
    if (auto key = random_key()) return to_hex(std::span(*key).first(3));
    return std::to_string(::getpid());
}

// Opens a file that did not exist before, next to the target.
int create_sibling(const std::filesystem::path& target, std::filesystem::path& created) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = target;
        created += ".new-" + random_suffix();
        int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The replacement keeps the permissions of the file it replaces, as a rewrite
// in place would; a file the user restricted must not become readable by others.
bool copy_permissions(const std::filesystem::path& target, int fd) {
    struct stat existing{};
    if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return true;
    return ::fchmod(fd, existing.st_mode & 07777) == 0;
}

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<FileReplacement, std::string> FileReplacement::begin(const std::filesystem::path& target) {
    std::filesystem::path created;
    int fd = create_sibling(target, created);
    if (fd < 0) return std::unexpected(describe_system_error(errno));
    FileReplacement replacement(target, std::move(created), fd);
    if (!copy_permissions(target, fd)) return std::unexpected(replacement.fail(errno).error());
    return replacement;
}

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path created, int fd)
    : target_(std::move(target)), created_(std::move(created)), fd_(fd) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), created_(std::move(other.created_)), fd_(other.fd_) {
    other.created_.clear();
    other.fd_ = -1;
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!created_.empty()) ::unlink(created_.c_str());
}

std::expected<void, std::string> FileReplacement::fail(int error_number) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!created_.empty()) ::unlink(created_.c_str());
    created_.clear();
    return std::unexpected(describe_system_error(error_number));
}

std::expected<void, std::string> FileReplacement::append(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(describe_system_error(EBADF));
    if (!write_all(fd_, bytes)) return fail(errno);
    // Start writing large files back to disk as they grow, so that the flush
    // in `commit` has little left to do. Only a hint: failures are ignored.
    constexpr long long writeback_step = 8 << 20;
    appended_ += static_cast<long long>(bytes.size());
    if (appended_ - written_back_ >= writeback_step) {
        ::sync_file_range(fd_, written_back_, appended_ - written_back_, SYNC_FILE_RANGE_WRITE);
        written_back_ = appended_;
    }
    return {};
}

std::expected<void, std::string> FileReplacement::commit() {
    if (fd_ < 0) return std::unexpected(describe_system_error(EBADF));
    if (::fsync(fd_) != 0) return fail(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(errno);
    if (::rename(created_.c_str(), target_.c_str()) != 0) return fail(errno);
    created_.clear();
    sync_folder(target_.parent_path());
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view contents) {
    auto replacement = FileReplacement::begin(target);
    if (!replacement) return std::unexpected(replacement.error());
    if (auto appended = replacement->append(contents); !appended) return appended;
    return replacement->commit();
}

}  // namespace velmor::platform
