#include "update/release_serial.hpp"

#include <algorithm>
#include <charconv>

#include "platform/atomic_file.hpp"
#include "platform/file_io.hpp"
#include "update/files.hpp"

namespace velmor::update {

std::expected<std::uint64_t, std::string> manifest_release_serial(std::string_view manifest) {
    // The array form of a manifest has no place for the serial: it reads as no serial.
    auto parsed = record::parse_strict(manifest);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_object()) return std::unexpected("missing field `releaseSerial`");
    auto serial = record::from_json<ReleaseSerial>(*parsed);
    if (!serial) return std::unexpected(serial.error());
    return serial->releaseSerial;
}

namespace {

bool is_sha256_hex(std::string_view text) {
    return text.size() == 64 &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

AcceptedRelease highest_accepted_release(const std::filesystem::path& game_folder) {
    auto text = platform::read_whole_file(game_folder / accepted_serial_name);
    if (!text) return {};
    std::string_view line = *text;
    AcceptedRelease accepted;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), accepted.serial);
    if (error != std::errc()) return {};
    std::string_view rest = line.substr(static_cast<std::size_t>(end - line.data()));
    if (rest.empty()) return accepted;
    // A digest that does not read leaves the serial, which still refuses older manifests.
    if (rest.front() == ' ' && is_sha256_hex(rest.substr(1))) {
        accepted.manifest_digest = std::string(rest.substr(1));
        return accepted;
    }
    return rest.front() == ' ' ? accepted : AcceptedRelease{};
}

std::expected<void, std::string> record_accepted_release(const std::filesystem::path& game_folder,
                                                         const AcceptedRelease& release) {
    std::string line = std::to_string(release.serial);
    if (release.manifest_digest) line += " " + *release.manifest_digest;
    return platform::replace_file(game_folder / accepted_serial_name, line);
}

}  // namespace velmor::update
