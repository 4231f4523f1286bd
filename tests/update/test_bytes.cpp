/*
 * Builds reproducible test bytes: each byte is the low eight bits of one mt19937 draw from the
 * caller's seed.
 */
#include <random>

#include "update/game_site.hpp"

namespace velmor::testing {

std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

}  // namespace velmor::testing
