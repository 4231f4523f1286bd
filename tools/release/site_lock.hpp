#pragma once

// Publishes into one site folder take turns. Each holds an exclusive lock on
// the folder's lock file from before it reads the manifest until its last file
// is in place, so that the serial it read is still the last one when it
// signs, and no two of them replace the manifest and its signature at once.
// The lock is the system's (flock), so a publish that dies lets go of it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::release {

// In the site folder; an empty file that only the publishing account reads.
inline constexpr std::string_view site_lock_name = ".velmor-publish.lock";

class SiteLock {
public:
    // Creates the site folder if needed and locks it. While another process
    // holds the lock, says so once on the standard error stream and waits.
    [[nodiscard]] static std::expected<SiteLock, std::string> acquire(const std::filesystem::path& site);

    SiteLock(SiteLock&& other) noexcept;
    SiteLock& operator=(SiteLock&&) = delete;
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;
    ~SiteLock();

    [[nodiscard]] const std::filesystem::path& site() const { return site_; }

private:
    SiteLock(std::filesystem::path site, int fd) : site_(std::move(site)), fd_(fd) {}
    std::filesystem::path site_;
    int fd_ = -1;
};

}  // namespace velmor::release
