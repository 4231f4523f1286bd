#include "platform/atomic_file.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/random.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {
namespace {

std::string random_suffix() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    if (auto key = random_key()) {
        for (std::size_t i = 0; i < 6; ++i) suffix += digits[std::to_integer<unsigned>((*key)[i]) & 0xF];
    } else {
        suffix = std::to_string(::getpid());
    }
    return suffix;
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

bool write_all(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view contents) {
    std::filesystem::path created;
    int fd = create_sibling(target, created);
    if (fd < 0) return std::unexpected(describe_system_error(errno));

    auto fail = [&](int error_number) -> std::expected<void, std::string> {
        ::unlink(created.c_str());
        return std::unexpected(describe_system_error(error_number));
    };
    if (!copy_permissions(target, fd) || !write_all(fd, contents) || ::fsync(fd) != 0) {
        int error_number = errno;
        ::close(fd);
        return fail(error_number);
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(created.c_str(), target.c_str()) != 0) return fail(errno);
    sync_folder(target.parent_path());
    return {};
}

}  // namespace velmor::platform
