#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace velmor::platform {

// Writes all bytes, repeating for whatever a short write left over. On
// failure errno tells why.
[[nodiscard]] inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace velmor::platform
