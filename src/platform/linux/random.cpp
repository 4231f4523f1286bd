/*
 * Fills a buffer with getrandom, repeating after short reads and interrupted calls until every
 * byte is set; any other error is returned as its description.
 */
#include "platform/random.hpp"

#include <cerrno>
#include <sys/random.h>

#include "platform/system_error.hpp"

namespace velmor::platform {

std::expected<void, std::string> fill_random(std::span<std::byte> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(describe_system_error(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace velmor::platform
