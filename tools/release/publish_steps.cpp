/*
 * Carries out the steps that each kind of publish shares, in the order a caller must take them.
 * start_publish comes first, then reading the record and next_serial, then stage_download and
 * signed_record, with land_publish last. The SiteLock from start_publish is passed to both staging
 * and landing, so both work in the same locked site folder. The StagedDownload carries the pending
 * copy from staging to landing, where it is committed only if the address held nothing before.
 */
#include "publish_steps.hpp"

#include <array>
#include <fstream>
#include <limits>

#include "platform/sha256.hpp"
#include "update/manifest_signature.hpp"

namespace velmor::release {

std::expected<PublishStart, std::string> start_publish(const std::filesystem::path& secret_key,
                                                       const std::filesystem::path& site) {
    // The key is loaded and its public half derived before the lock is taken, so a bad key file
    // fails without touching the site.
    auto key = SigningKey::load(secret_key);
    if (!key) return std::unexpected(key.error());
    auto public_key = key->public_key();
    if (!public_key) return std::unexpected(public_key.error());
    auto lock = SiteLock::acquire(site);
    if (!lock) return std::unexpected(lock.error());
    // An earlier publish is settled before anything of this one is read, so the record and serial
    // the caller reads next reflect that outcome.
    auto notes = finish_interrupted_publish(*lock);
    if (!notes) return std::unexpected(notes.error());
    return PublishStart{.key = std::move(*key),
                        .public_key = std::move(*public_key),
                        .lock = std::move(*lock),
                        .notes = std::move(*notes)};
}

std::expected<std::uint64_t, std::string> next_serial(const std::filesystem::path& record_file, std::uint64_t serial) {
    // Example: a record at 18446744073709551615 has no successor. Refusing here keeps serial + 1
    // from wrapping to 0.
    if (serial == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(record_file.string() + " has release serial " + std::to_string(serial) +
                               ", the highest there is: no release can follow it");
    }
    return serial + 1;
}

std::expected<StagedDownload, std::string> stage_download(const std::filesystem::path& source, const SiteLock& lock,
                                                          std::filesystem::path relative, std::string_view what) {
    std::error_code error;
    // The error_code overload keeps a missing or unreadable source from throwing; any such case is
    // reported as no file.
    if (!std::filesystem::is_regular_file(source, error))
        return std::unexpected("no " + std::string(what) + " file at " + source.string());
    const auto target = lock.site() / relative;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return std::unexpected("could not create " + target.parent_path().string() + ": " + error.message());
    // The copy is written to a replacement of the target, not to the target itself, so the address
    // stays unchanged until land_publish commits it.
    auto copy = platform::FileReplacement::begin(target);
    if (!copy) return std::unexpected("could not write " + target.string() + ": " + copy.error());

    std::ifstream in(source, std::ios::binary);
    platform::Sha256 hash;
    FileDigest digest;
    // The file is read in 64 KiB pieces, so it is hashed and copied in one pass without being held
    // whole in memory.
    std::array<char, 1 << 16> piece{};
    while (in) {
        in.read(piece.data(), piece.size());
        // gcount gives the bytes the last read actually got, so the final short piece, or an empty
        // one at end of file, is counted exactly.
        std::string_view bytes(piece.data(), static_cast<std::size_t>(in.gcount()));
        hash.update(bytes);
        digest.size += bytes.size();
        if (auto appended = copy->append(bytes); !appended) {
            return std::unexpected("could not write " + target.string() + ": " + appended.error());
        }
    }
    // The loop ends as soon as the stream fails. Only reaching end of file counts as a full read;
    // a stop for any other reason is a read error.
    if (in.bad() || !in.eof()) return std::unexpected("could not read " + source.string());
    digest.sha256 = hash.hex_digest();

    // This runs after copying, so the new digest is known. A target holding the same bytes is
    // accepted, which lets a publish be rerun, and land_publish then leaves the copy uncommitted.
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
    return StagedDownload{.relative = std::move(relative),
                          .copy = std::move(*copy),
                          .digest = std::move(digest),
                          .already_there = already_there};
}

std::expected<std::vector<SiteFile>, std::string> signed_record(const SigningKey& key, const std::string& public_key,
                                                                const std::string& name, const std::string& text) {
    auto signature = key.sign(text);
    if (!signature) return std::unexpected(signature.error());
    // The new signature is checked against the public key the launcher will use before any file is
    // written, so a mismatched key fails here.
    if (auto verified = update::verify_manifest_signature(text, *signature, std::array{public_key}); !verified) {
        return std::unexpected("the new signature does not verify: " + verified.error());
    }
    // The record comes first and its signature second, because land_publish replaces files in this
    // order.
    return std::vector<SiteFile>{{name, text}, {name + ".sig", *signature + "\n"}};
}

std::expected<void, std::string> land_publish(const SiteLock& lock, StagedDownload& download,
                                              const std::vector<SiteFile>& files) {
    // When the address already holds these bytes, the publish is begun with an empty list, since
    // it adds no new file there.
    auto in_progress = PublishInProgress::begin(
        lock, download.already_there ? std::vector<std::filesystem::path>{} : std::vector{download.relative});
    if (!in_progress) return std::unexpected(in_progress.error());
    if (!download.already_there) {
        // The download is committed after the publish is recorded, so a publish cut short at this
        // point is known to the next one.
        if (auto committed = download.copy.commit(); !committed) {
            return std::unexpected("could not write " + (lock.site() / download.relative).string() + ": " +
                                   committed.error());
        }
    }
    return in_progress->finish(files);
}

}  // namespace velmor::release
