#include "platform/random.hpp"

#include <cerrno>
#include <sys/random.h>

#include "platform/system_error.hpp"

namespace velmor::platform {

std::expected<std::array<std::byte, 16>, std::string> random_key() {
    std::array<std::byte, 16> key{};
    std::size_t filled = 0;
    while (filled < key.size()) {
        ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(describe_system_error(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return key;
}

}  // namespace velmor::platform
