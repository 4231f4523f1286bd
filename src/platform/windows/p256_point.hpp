#pragma once

// Whether an uncompressed point lies on the curve P-256. CNG's import of a
// public key blob is not relied on for this: not every implementation of it
// checks, and a key off the curve must be refused the same everywhere.

#include <cstddef>
#include <span>

namespace velmor::platform::windows {

// `x` and `y` are big-endian, 32 bytes each.
[[nodiscard]] bool is_on_p256(std::span<const std::byte, 32> x, std::span<const std::byte, 32> y);

}  // namespace velmor::platform::windows
