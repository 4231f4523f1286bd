/*
 * Hashes a regular file with SHA-256 and counts its bytes in a single pass through 64 KiB pieces.
 */
#include "file_digest.hpp"

#include <array>
#include <fstream>

#include "update/sha256.hpp"

namespace velmor::release {

std::expected<FileDigest, std::string> digest_file(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::unexpected("no file at " + file.string());
    std::ifstream in(file, std::ios::binary);
    update::Sha256 hash;
    FileDigest digest;
    std::array<char, 1 << 16> piece{};
    // The last read falls short of a full piece, but gcount still holds what it got, so that tail
    // is hashed before the loop ends.
    while (in) {
        in.read(piece.data(), piece.size());
        auto count = static_cast<std::size_t>(in.gcount());
        hash.update({piece.data(), count});
        digest.size += count;
    }
    // A file that would not open leaves the stream failed without reaching end of file, so it is
    // reported here too.
    if (in.bad() || !in.eof()) return std::unexpected("could not read " + file.string());
    digest.sha256 = hash.hex_digest();
    return digest;
}

}  // namespace velmor::release
