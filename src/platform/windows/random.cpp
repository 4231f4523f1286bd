/*
 * Fills a buffer from the system's preferred random source through CNG, piece by piece, and stops
 * at the first failure with its status in hex.
 */
#include "platform/random.hpp"

#include <algorithm>
#include <cstdio>

#include <windows.h>
#include <bcrypt.h>

namespace velmor::platform {

std::expected<void, std::string> fill_random(std::span<std::byte> bytes) {
    while (!bytes.empty()) {
        // The 1 MiB cap keeps each count within ULONG; 3 MiB plus 5 bytes takes four calls, the
        // last of 5 bytes.
        auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1 << 20));
        NTSTATUS status =
            ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()), piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            char text[64];
            std::snprintf(text, sizeof text, "the system's random source failed (status 0x%08lX)",
                          static_cast<unsigned long>(status));
            return std::unexpected(std::string(text));
        }
        bytes = bytes.subspan(piece);
    }
    return {};
}

}  // namespace velmor::platform
