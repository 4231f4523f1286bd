/*
 * Copies a release file towards its download address in a site folder, hashing it on the way, and
 * refuses the copy if that address already holds other bytes. This version takes the site folder
 * as a plain path rather than a held SiteLock. The StagedDownload it returns carries the pending
 * replacement, the digest and whether the address was already filled, ready to be committed by a
 * later step.
 */
#include "site_download.hpp"

#include <array>
#include <fstream>

#include "platform/sha256.hpp"

namespace velmor::release {

std::expected<StagedDownload, std::string> stage_download(const std::filesystem::path& source,
                                                          const std::filesystem::path& site,
                                                          const std::filesystem::path& relative,
                                                          std::string_view what) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error))
        return std::unexpected("no " + std::string(what) + " file at " + source.string());
    // The target is the site folder joined with relative. Its parent folders are made first so
    // that the replacement file can be created beside it.
    const auto target = site / relative;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return std::unexpected("could not create " + target.parent_path().string() + ": " + error.message());
    // Writes go to a replacement of the target, so the published address itself does not change
    // here.
    auto copy = platform::FileReplacement::begin(target);
    if (!copy) return std::unexpected("could not write " + target.string() + ": " + copy.error());

    std::ifstream in(source, std::ios::binary);
    platform::Sha256 hash;
    FileDigest digest;
    std::array<char, 1 << 16> piece{};
    while (in) {
        in.read(piece.data(), piece.size());
        // in.gcount() is the number of bytes the last read delivered, so the final partial piece
        // is hashed and copied at its real length.
        std::string_view bytes(piece.data(), static_cast<std::size_t>(in.gcount()));
        hash.update(bytes);
        digest.size += bytes.size();
        if (auto appended = copy->append(bytes); !appended) {
            return std::unexpected("could not write " + target.string() + ": " + appended.error());
        }
    }
    // A stream that stops for any reason other than end of file counts as a read failure.
    if (in.bad() || !in.eof()) return std::unexpected("could not read " + source.string());
    digest.sha256 = hash.hex_digest();

    // A target with the same SHA-256 as the new copy is accepted and flagged already_there. Other
    // bytes are refused, because a published version keeps its bytes.
    const bool already_there = std::filesystem::exists(target, error);
    if (already_there) {
        auto existing = digest_file(target);
        if (!existing) return std::unexpected(existing.error());
        if (existing->sha256 != digest.sha256) {
            return std::unexpected("version " + relative.filename().string() +
                                   " is already published with other bytes (" + target.string() + "); publish this " +
                                   std::string(what) + " under a new version");
        }
    }
    return StagedDownload{.copy = std::move(*copy), .digest = std::move(digest), .already_there = already_there};
}

}  // namespace velmor::release
