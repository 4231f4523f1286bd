/*
 * Serializes publishes by holding an exclusive flock on a lock file inside the site folder, trying
 * without blocking first and waiting only when contended. The descriptor's owner holds the lock;
 * closing it in the destructor releases it.
 */
#include "site_lock.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmor::release {

std::expected<SiteLock, std::string> SiteLock::acquire(const std::filesystem::path& site) {
    std::error_code error;
    std::filesystem::create_directories(site, error);
    if (error) return std::unexpected("could not create " + site.string() + ": " + error.message());
    const auto file = site / site_lock_name;
    // O_NOFOLLOW refuses a symlink at the lock path, and O_CLOEXEC keeps spawned processes from
    // inheriting the descriptor.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected("could not open the lock " + file.string() + ": " + std::strerror(errno));
    // Wrapping the descriptor first means every error return below closes it.
    SiteLock lock(site, fd);
    // The non-blocking try lets the waiting notice print only when another process really holds
    // the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK) {
        return std::unexpected("could not lock " + file.string() + ": " + std::strerror(errno));
    }
    std::cerr << "velmor-release: waiting for another publish into " << site.string() << " to end (it holds "
              << file.string() << ")" << std::endl;
    // A signal interrupting the wait is retried; any other failure ends it.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return std::unexpected("could not lock " + file.string() + ": " + std::strerror(errno));
    }
    return lock;
}

SiteLock::SiteLock(SiteLock&& other) noexcept : site_(std::move(other.site_)), fd_(other.fd_) {
    // Marking the source with -1 makes only one destructor close the descriptor.
    other.fd_ = -1;
}

SiteLock::~SiteLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmor::release
