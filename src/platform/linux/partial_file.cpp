#include "platform/partial_file.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.hpp"
#include "platform/linux/owned_descriptor.hpp"
#include "platform/linux/posix_io.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {
namespace {

constexpr mode_t plain = 0644;

std::string kind_of_special_file(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

}  // namespace

struct PartialFile::State {
    OwnedDescriptor file;
};

PartialFile::PartialFile(std::filesystem::path path, std::unique_ptr<State> state, std::uint64_t size)
    : path_(std::move(path)), state_(std::move(state)), size_(size), written_back_(size) {}

PartialFile::PartialFile(PartialFile&& other) noexcept = default;

PartialFile::~PartialFile() = default;

std::expected<PartialFile, std::string> PartialFile::open(const std::filesystem::path& path) {
    OwnedDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, plain));
    if (!file) return std::unexpected(describe_system_error(errno));
    struct stat status {};
    int error_number = 0;
    if (::fstat(file.get(), &status) != 0) {
        error_number = errno;
    } else if (!S_ISREG(status.st_mode)) {
        error_number = EINVAL;
    } else if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        error_number = errno;
    }
    if (error_number != 0) return std::unexpected(describe_system_error(error_number));
    return PartialFile(path, std::make_unique<State>(std::move(file)), static_cast<std::uint64_t>(status.st_size));
}

std::expected<void, std::string> PartialFile::read(const std::function<void(std::string_view)>& reader) const {
    int fd = state_->file.get();
    if (fd < 0) return std::unexpected(describe_system_error(EBADF));
    std::array<char, 1 << 16> buffer;
    for (std::uint64_t offset = 0; offset < size_;) {
        ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(describe_system_error(errno));
        // Shorter than measured: someone else cut it, which its digest will show.
        if (got == 0) return std::unexpected(describe_system_error(EIO));
        auto piece = std::min<std::uint64_t>(static_cast<std::uint64_t>(got), size_ - offset);
        reader(std::string_view(buffer.data(), piece));
        offset += piece;
    }
    return {};
}

std::expected<void, std::string> PartialFile::clear() {
    int fd = state_->file.get();
    if (fd < 0) return std::unexpected(describe_system_error(EBADF));
    if (::ftruncate(fd, 0) != 0) return std::unexpected(describe_system_error(errno));
    size_ = 0;
    written_back_ = 0;
    return {};
}

std::expected<void, std::string> PartialFile::append(std::string_view bytes) {
    int fd = state_->file.get();
    if (fd < 0) return std::unexpected(describe_system_error(EBADF));
    if (::lseek(fd, static_cast<off_t>(size_), SEEK_SET) < 0) return std::unexpected(describe_system_error(errno));
    if (!write_all(fd, bytes)) {
        int error_number = errno;
        // Whatever part of the piece did land is cut off again, so that the
        // file holds exactly the bytes that were taken. Should the cut fail,
        // what stays beyond them are still the body's own bytes at their places.
        [[maybe_unused]] int cut = ::ftruncate(fd, static_cast<off_t>(size_));
        return std::unexpected(describe_system_error(error_number));
    }
    size_ += bytes.size();
    // Start writing a large file back to disk as it grows, so that the flush
    // of the install has little left to do. Only a hint: failures are ignored.
    constexpr std::uint64_t writeback_step = 8 << 20;
    if (size_ - written_back_ >= writeback_step) {
        ::sync_file_range(fd, static_cast<off_t>(written_back_), static_cast<off_t>(size_ - written_back_),
                          SYNC_FILE_RANGE_WRITE);
        written_back_ = size_;
    }
    return {};
}

std::expected<void, std::string> PartialFile::install_as(const std::filesystem::path& target) {
    int fd = state_->file.get();
    if (fd < 0) return std::unexpected(describe_system_error(EBADF));
    if (::fsync(fd) != 0) return std::unexpected(describe_system_error(errno));
    // The file was made with the usual permissions of a new file (less by the
    // umask); whatever was added to them since goes again.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || ::fchmod(fd, status.st_mode & plain) != 0) {
        return std::unexpected(describe_system_error(errno));
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(describe_system_error(errno));
    sync_folder(target.parent_path());
    state_->file.reset();
    return {};
}

void PartialFile::remove() {
    if (!state_->file) return;
    ::unlink(path_.c_str());
    state_->file.reset();
    size_ = 0;
}

bool remove_unless_in_use(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    struct stat status {};
    bool removed = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

std::expected<std::optional<ClearedEntry>, std::string> clear_unless_regular_file(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(describe_system_error(errno));
    }
    if (S_ISREG(status.st_mode)) return std::nullopt;
    if (S_ISDIR(status.st_mode)) {
        auto kept = keep_under_second_name(path, set_aside_suffix);
        if (!kept) return std::unexpected(kept.error());
        return ClearedEntry{.found = "a folder", .moved_to = std::move(*kept)};
    }
    // unlink removes a link itself, never what it points to.
    if (::unlink(path.c_str()) != 0) return std::unexpected(describe_system_error(errno));
    return ClearedEntry{.found = kind_of_special_file(status.st_mode), .moved_to = std::nullopt};
}

}  // namespace velmor::platform
