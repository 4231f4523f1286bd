#include "update/release_serial.hpp"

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

std::uint64_t highest_accepted_serial(const std::filesystem::path& game_folder) {
    auto text = platform::read_whole_file(game_folder / accepted_serial_name);
    if (!text) return 0;
    std::uint64_t serial = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), serial);
    if (error != std::errc() || end != text->data() + text->size()) return 0;
    return serial;
}

std::expected<void, std::string> record_accepted_serial(const std::filesystem::path& game_folder,
                                                        std::uint64_t serial) {
    return platform::replace_file(game_folder / accepted_serial_name, std::to_string(serial));
}

}  // namespace velmor::update
