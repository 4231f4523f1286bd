// The launcher manifest, read as a launcher reads it before it downloads and
// runs the installer it names. Whatever reads must write back to text that
// reads as the same release, and its version must be one that can stand in the
// download address as it is: digits and dots alone, one spelling per version.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/record.hpp"
#include "update/launcher_release.hpp"
#include "update/launcher_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto release = update::read_launcher_release(text);
    if (!release) return 0;
    const std::string& version = release->version;
    bool plain = std::ranges::all_of(version, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!plain || version.front() == '.' || version.back() == '.' || version.contains("..")) __builtin_trap();
    if (!update::LauncherVersion::parse(version)) __builtin_trap();

    Json written = record::to_json(*release);
    auto again = update::read_launcher_release(record::to_pretty_text(written));
    if (!again || record::to_json(*again) != written) __builtin_trap();
    return 0;
}
