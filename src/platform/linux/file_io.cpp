#include "platform/file_io.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/posix_io.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno == ENOENT ? ReadFailure::Missing : ReadFailure::Unreadable);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<unsigned long long>(status.st_size) > max_bytes) {
        ::close(fd);
        return std::unexpected(ReadFailure::Unreadable);
    }
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        // The file may have grown since it was measured.
        if (got < 0 || text.size() + static_cast<std::size_t>(got) > max_bytes) {
            ::close(fd);
            return std::unexpected(ReadFailure::Unreadable);
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

std::expected<void, AppendError> append_to_file(const std::filesystem::path& path,
                                                std::initializer_list<std::string_view> pieces) {
    // Append-only, so every write lands at the end even while others append too.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(AppendError{AppendError::Stage::Opening, describe_system_error(errno)});

    for (auto piece : pieces) {
        if (!write_all(fd, piece)) {
            int error_number = errno;
            ::close(fd);
            return std::unexpected(AppendError{AppendError::Stage::Writing, describe_system_error(error_number)});
        }
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) {
        return std::unexpected(AppendError{AppendError::Stage::Writing, describe_system_error(errno)});
    }
    return {};
}

}  // namespace velmor::platform
