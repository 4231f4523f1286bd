#include "update/launcher_release_trust.hpp"

#include "platform/folders.hpp"
#include "update/files.hpp"
#include "update/manifest_signature.hpp"
#include "update/release_serial.hpp"

namespace velmor::update {

std::expected<LauncherRelease, std::string> verify_launcher_release(std::string_view text,
                                                                    std::string_view signature_text,
                                                                    std::span<const std::string> release_keys) {
    // The signature first: nothing of an unsigned text is believed, not even its serial.
    if (auto verified = verify_manifest_signature(text, signature_text, release_keys); !verified) {
        return std::unexpected("Failed to verify launcher manifest: " + verified.error());
    }
    auto release = read_launcher_release(text);
    if (!release) return std::unexpected("Failed to parse launcher manifest: " + release.error());
    return release;
}

std::expected<LauncherRelease, std::string> accept_launcher_release(const std::filesystem::path& game_folder,
                                                                    std::string_view text,
                                                                    std::string_view signature_text,
                                                                    std::span<const std::string> release_keys) {
    auto release = verify_launcher_release(text, signature_text, release_keys);
    if (!release) return release;
    auto accepted = accept_release_serial(game_folder, accepted_launcher_serial_name, release->releaseSerial, text);
    if (accepted) return release;
    if (accepted.error().kind == SerialRefusal::Kind::Refused) {
        return std::unexpected("Failed to verify launcher manifest: " + accepted.error().description);
    }
    return std::unexpected("Failed to record launcher release serial: " + accepted.error().description +
                           platform::in_folder(game_folder));
}

}  // namespace velmor::update
