// The parts of the random source that every system's implementation shares.
#include "platform/random.hpp"

namespace velmor::platform {

std::expected<std::array<std::byte, 16>, std::string> random_key() {
    std::array<std::byte, 16> key{};
    if (auto filled = fill_random(key); !filled) return std::unexpected(filled.error());
    return key;
}

}  // namespace velmor::platform
