#pragma once

// Pieces of `verify` that the client's manifest and the launcher's share.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "site_check.hpp"

namespace velmor::release {

// A file of the site folder, whole; the error names it.
[[nodiscard]] std::expected<std::string, std::string> read_site_file(const std::filesystem::path& file);

// Compares the file at `site` / `relative` with the size and SHA-256 that
// `source` (the file that names it, as the report calls it) gives for it, and
// adds a line or a problem to `report`; a file not in the folder is not checked.
void check_download(const std::filesystem::path& site, const std::filesystem::path& relative, std::uint64_t size,
                    std::string_view sha256, std::string_view source, SiteReport& report);

}  // namespace velmor::release
