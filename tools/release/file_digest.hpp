#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace velmor::release {

struct FileDigest {
    std::uint64_t size = 0;
    // SHA-256 as 64 lower-case hexadecimal digits, as the manifest writes it.
    std::string sha256;
};

// Reads the file once, in pieces, so that a large client need not fit in memory.
[[nodiscard]] std::expected<FileDigest, std::string> digest_file(const std::filesystem::path& file);

}  // namespace velmor::release
