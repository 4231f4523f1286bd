#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace velmor::platform {

// Fills `bytes` from the system's random source, or gives the system's error text.
[[nodiscard]] std::expected<void, std::string> fill_random(std::span<std::byte> bytes);

// Sixteen bytes from the system's random source, or the system's error text.
[[nodiscard]] std::expected<std::array<std::byte, 16>, std::string> random_key();

}  // namespace velmor::platform
