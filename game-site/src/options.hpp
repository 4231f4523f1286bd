#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velmor::site {

struct Options {
    // 0 asks the system for a free port; the port in use is printed at start.
    int http_port = 47800;
    int https_port = 47801;
    std::filesystem::path content_folder;
    // Upper bound on the rate of file bodies; nullopt: as fast as possible.
    std::optional<std::uint64_t> throttle_bytes_per_second;
    // Where to write the generated certificate, so that clients can trust it.
    std::optional<std::filesystem::path> certificate_out;
    // A test mode (as under /modes/) that every client download follows.
    std::optional<std::string> download_mode;
};

// Reads the command line; the error text says what was wrong.
[[nodiscard]] std::expected<Options, std::string> parse_options(std::span<char*> arguments,
                                                                std::filesystem::path default_content);

[[nodiscard]] std::string usage();

}  // namespace velmor::site
