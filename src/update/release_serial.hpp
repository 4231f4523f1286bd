#pragma once

// The release serial guards against a replayed manifest: every publish signs
// a serial one above the last, and a launcher refuses a manifest whose serial
// is below the highest it has accepted before, even when its signature is
// good, and one that carries that highest serial with other bytes than the
// manifest accepted with it. The serial and that manifest's SHA-256 are kept
// in the game folder (update/files.hpp) as one line, "12 3fa9...".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "update/files.hpp"

namespace velmor::update {

// The manifest's top-level field that carries the serial; readers of the
// manifest's other fields skip it.
struct ReleaseSerial {
    std::uint64_t releaseSerial = 0;
};

// The serial of a manifest's text.
[[nodiscard]] std::expected<std::uint64_t, std::string> manifest_release_serial(std::string_view manifest);

struct AcceptedRelease {
    std::uint64_t serial = 0;
    // SHA-256 of the manifest accepted with `serial`, in lower-case hexadecimal;
    // absent in a record that an earlier launcher wrote with the serial alone.
    std::optional<std::string> manifest_digest;
};

// The highest serial accepted before; serial 0 when none was, or the file does
// not read. `record_name` is the file in the game folder: the client's
// manifest and the launcher's keep a serial each.
[[nodiscard]] AcceptedRelease highest_accepted_release(const std::filesystem::path& game_folder,
                                                       std::string_view record_name = accepted_serial_name);

// Replaces the file whole; the error is the system's description.
[[nodiscard]] std::expected<void, std::string> record_accepted_release(
    const std::filesystem::path& game_folder, const AcceptedRelease& release,
    std::string_view record_name = accepted_serial_name);

struct SerialRefusal {
    enum class Kind {
        Refused,      // the signed text may not be acted on
        NotRecorded,  // it may, but its serial could not be recorded
    } kind;
    std::string description;
};

// Accepts a signed text that carries `serial` when the serial is not below the
// highest accepted before and, when it is that serial, the text is the one
// accepted with it; records a higher serial with the text's SHA-256 for the
// next time. A record of the serial alone gains the digest when it can.
[[nodiscard]] std::expected<void, SerialRefusal> accept_release_serial(const std::filesystem::path& game_folder,
                                                                       std::string_view record_name,
                                                                       std::uint64_t serial,
                                                                       std::string_view signed_text);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::ReleaseSerial> {
    using T = velmor::update::ReleaseSerial;
    static constexpr std::string_view name = "ReleaseSerial";
    static constexpr auto fields = std::tuple{
        field("releaseSerial", &T::releaseSerial),
    };
};
