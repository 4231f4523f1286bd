#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmor::update {

// A launcher version: one to four decimal numbers from 0 to 65535 separated by
// dots, as a Windows version resource holds them, without leading zeros, so
// that each version has one spelling and one download address. Missing
// numbers count as 0: 1.4 and 1.4.0 are the same version.
class LauncherVersion {
public:
    [[nodiscard]] static std::expected<LauncherVersion, std::string> parse(std::string_view text);

    friend auto operator<=>(const LauncherVersion&, const LauncherVersion&) = default;

private:
    std::array<std::uint16_t, 4> numbers_{};
};

}  // namespace velmor::update
