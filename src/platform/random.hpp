#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>

namespace velmor::platform {

// Sixteen bytes from the system's random source, or the system's error text.
[[nodiscard]] std::expected<std::array<std::byte, 16>, std::string> random_key();

}  // namespace velmor::platform
