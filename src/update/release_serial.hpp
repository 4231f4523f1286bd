#pragma once

// The release serial guards against a replayed manifest: every publish signs
// a serial one above the last, and a launcher refuses a manifest whose serial
// is below the highest it has accepted before, even when its signature is
// good. That highest serial is kept in the game folder (update/files.hpp).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace velmor::update {

// The manifest's top-level field that carries the serial; readers of the
// manifest's other fields skip it.
struct ReleaseSerial {
    std::uint64_t releaseSerial = 0;
};

// The serial of a manifest's text.
[[nodiscard]] std::expected<std::uint64_t, std::string> manifest_release_serial(std::string_view manifest);

// The highest serial accepted before; 0 when none was, or the file does not read.
[[nodiscard]] std::uint64_t highest_accepted_serial(const std::filesystem::path& game_folder);

// Replaces the file whole with `serial`; the error is the system's description.
[[nodiscard]] std::expected<void, std::string> record_accepted_serial(const std::filesystem::path& game_folder,
                                                                      std::uint64_t serial);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::ReleaseSerial> {
    using T = velmor::update::ReleaseSerial;
    static constexpr std::string_view name = "ReleaseSerial";
    static constexpr auto fields = std::tuple{
        field("releaseSerial", &T::releaseSerial),
    };
};
