/*
 * Reads a signed manifest's release serial and keeps, on one line in a file in the game folder,
 * the highest serial accepted so far, with the SHA-256 of the manifest that carried it.
 * accept_release_serial reads that line through highest_accepted_release and refuses a lower
 * serial, or the same serial with other bytes; otherwise it writes the new line through
 * record_accepted_release. The line holds the serial in decimal, optionally followed by one space
 * and the digest.
 */
#include "update/release_serial.hpp"

#include <charconv>

#include "foundation/hex.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "platform/folders.hpp"
#include "platform/sha256.hpp"
#include "update/files.hpp"

namespace velmor::update {

std::expected<std::uint64_t, std::string> manifest_release_serial(std::string_view manifest) {
    // The array form of a manifest has no place for the serial: it reads as no serial.
    auto parsed = record::parse_strict(manifest);
    if (!parsed) return std::unexpected(parsed.error());
    // A parsed value that is not an object gets the same message as an object that lacks the
    // field.
    if (!parsed->is_object()) return std::unexpected("missing field `releaseSerial`");
    auto serial = record::from_json<ReleaseSerial>(*parsed);
    if (!serial) return std::unexpected(serial.error());
    return serial->releaseSerial;
}

AcceptedRelease highest_accepted_release(const std::filesystem::path& game_folder, std::string_view record_name) {
    auto text = platform::read_whole_file(game_folder / record_name);
    // No file, or a line whose start is not a number, gives a default AcceptedRelease.
    if (!text) return {};
    std::string_view line = *text;
    AcceptedRelease accepted;
    // from_chars stops at the first character that is not a digit, and what follows the number
    // decides the result.
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), accepted.serial);
    if (error != std::errc()) return {};
    std::string_view rest = line.substr(static_cast<std::size_t>(end - line.data()));
    if (rest.empty()) return accepted;
    // A digest that does not read leaves the serial, which still refuses older manifests.
    if (rest.front() == ' ' && is_sha256_hex(rest.substr(1))) {
        accepted.manifest_digest = std::string(rest.substr(1));
        return accepted;
    }
    // A space followed by anything other than a digest keeps the serial alone; any other character
    // right after the number, as in "12x", makes the whole line unread.
    return rest.front() == ' ' ? accepted : AcceptedRelease{};
}

std::expected<void, std::string> record_accepted_release(const std::filesystem::path& game_folder,
                                                         const AcceptedRelease& release, std::string_view record_name) {
    std::string line = std::to_string(release.serial);
    if (release.manifest_digest) line += " " + *release.manifest_digest;
    return platform::replace_file(game_folder / record_name, line);
}

std::expected<void, SerialRefusal> accept_release_serial(const std::filesystem::path& game_folder,
                                                         std::string_view record_name, std::uint64_t serial,
                                                         std::string_view signed_text) {
    using enum SerialRefusal::Kind;
    const AcceptedRelease highest = highest_accepted_release(game_folder, record_name);
    // Equal serials pass here and are judged by their bytes below.
    if (serial < highest.serial) {
        return std::unexpected(SerialRefusal{Refused, "release serial " + std::to_string(serial) + " is below " +
                                                          std::to_string(highest.serial) +
                                                          ", the highest this launcher has accepted"});
    }
    // The digest is taken over signed_text, the exact bytes that were signed.
    platform::Sha256 hash;
    hash.update(signed_text);
    const AcceptedRelease release{.serial = serial, .manifest_digest = hash.hex_digest()};
    // For the same serial with a digest on record, identical bytes are accepted without a write,
    // and other bytes are refused, so changed bytes need a higher serial.
    if (serial == highest.serial && highest.manifest_digest) {
        if (highest.manifest_digest == release.manifest_digest) return {};
        return std::unexpected(
            SerialRefusal{Refused, "release serial " + std::to_string(serial) +
                                       " is the highest this launcher has accepted, but with other bytes"});
    }
    // Reached with a higher serial, or with an equal one whose record holds no digest.
    platform::create_private_folders(game_folder);
    auto recorded = record_accepted_release(game_folder, release, record_name);
    // An earlier launcher's record, of the serial alone, gains the digest when it can.
    if (serial == highest.serial) return {};
    // A higher serial that could not be written is reported as NotRecorded, which keeps it apart
    // from the Refused cases.
    if (!recorded) return std::unexpected(SerialRefusal{NotRecorded, recorded.error()});
    return {};
}

}  // namespace velmor::update
