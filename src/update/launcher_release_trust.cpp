/*
 * Decides whether a launcher manifest may be acted on, and keeps the highest launcher serial
 * accepted as decimal text in the game folder. The signature is checked over the exact text before
 * anything is read from it; then the record is parsed and its serial compared with the stored
 * floor. The reader and writer of the serial file share one form, the bare number with nothing
 * after it.
 */
#include "update/launcher_release_trust.hpp"

#include <charconv>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "update/manifest_signature.hpp"

namespace velmor::update {

std::expected<LauncherRelease, std::string> verify_launcher_release(std::string_view text,
                                                                    std::string_view signature_text,
                                                                    std::span<const std::string> release_keys,
                                                                    std::uint64_t highest_accepted_serial) {
    // The signature first: nothing of an unsigned text is believed, not even its serial.
    if (auto verified = verify_manifest_signature(text, signature_text, release_keys); !verified) {
        return std::unexpected("Failed to verify launcher manifest: " + verified.error());
    }
    auto release = read_launcher_release(text);
    if (!release) return std::unexpected("Failed to parse launcher manifest: " + release.error());
    // An equal serial passes, so the same release served again still verifies: with 3 stored,
    // serial 3 passes and 2 is refused.
    if (release->releaseSerial < highest_accepted_serial) {
        return std::unexpected("Failed to verify launcher manifest: release serial " +
                               std::to_string(release->releaseSerial) + " is below " +
                               std::to_string(highest_accepted_serial) + ", the highest this launcher has accepted");
    }
    return release;
}

std::uint64_t highest_accepted_launcher_serial(const std::filesystem::path& game_folder) {
    auto text = platform::read_whole_file(game_folder / accepted_launcher_serial_name);
    // A missing or unreadable file gives 0, which lets any serial through.
    if (!text) return 0;
    std::uint64_t serial = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), serial);
    // Text after the digits, such as "3\n", or a number too large for 64 bits, also gives 0 rather
    // than a partial value.
    if (error != std::errc() || end != text->data() + text->size()) return 0;
    return serial;
}

std::expected<void, std::string> record_accepted_launcher_serial(const std::filesystem::path& game_folder,
                                                                 std::uint64_t serial) {
    // Writes the digits with no newline, so highest_accepted_launcher_serial reads back exactly
    // this serial.
    return platform::replace_file(game_folder / accepted_launcher_serial_name, std::to_string(serial));
}

}  // namespace velmor::update
