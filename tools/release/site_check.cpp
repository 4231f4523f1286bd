/*
 * Checks a published site folder against a public key, reading it as a launcher would. check_site
 * stops with an error if the key, manifest, signature or release serial cannot be read or does not
 * agree. After that, problems with single downloads are collected in the report while checking
 * goes on, and it ends with the launcher's own release through check_launcher_release.
 */
#include "site_check.hpp"

#include <array>

#include "launcher_site_check.hpp"
#include "site_download_check.hpp"
#include "update/manifest_signature.hpp"
#include "update/records.hpp"
#include "update/release_serial.hpp"

namespace velmor::release {
namespace {

// A segment is plain when it is one non-empty name, not "." or "..", with no slash or NUL, so
// joining it under download/ stays one level below that folder.
bool is_plain_segment(std::string_view segment) {
    return !segment.empty() && segment != "." && segment != ".." && segment.find('/') == std::string_view::npos &&
           segment.find('\0') == std::string_view::npos;
}

}  // namespace

std::expected<SiteReport, std::string> check_site(const VerifyCommand& command) {
    // The key is read first, so a malformed key is reported as such rather than as a signature
    // failure.
    if (auto key = update::read_release_public_key(command.public_key); !key) {
        return std::unexpected("the public key is " + key.error());
    }
    auto manifest_text = read_site_file(command.site / "manifest.json");
    if (!manifest_text) return std::unexpected(manifest_text.error());
    auto signature = read_site_file(command.site / "manifest.json.sig");
    if (!signature) return std::unexpected(signature.error());
    // The signature is checked over the exact bytes read from the file, before they are parsed as
    // a manifest.
    if (auto verified = update::verify_manifest_signature(*manifest_text, *signature, std::array{command.public_key});
        !verified) {
        return std::unexpected("manifest.json.sig does not verify manifest.json: " + verified.error());
    }
    auto manifest = record::from_text<update::Manifest>(*manifest_text);
    if (!manifest) return std::unexpected("manifest.json does not read as a manifest: " + manifest.error());
    auto serial = update::manifest_release_serial(*manifest_text);
    if (!serial) return std::unexpected("manifest.json has no release serial: " + serial.error());

    SiteReport report;
    report.lines.push_back("manifest.json: signed by this key, release serial " + std::to_string(*serial) +
                           ", latest standalone " + manifest->latest.standalone);
    for (const auto& entry : manifest->files) {
        // An entry with a non-plain os or version is reported and skipped, so it is never joined
        // into a path.
        if (!is_plain_segment(entry.os) || !is_plain_segment(entry.version)) {
            report.problems.push_back("a file entry names no file of the site: os \"" + entry.os + "\", version \"" +
                                      entry.version + "\"");
            continue;
        }
        check_download(command.site, std::filesystem::path("download") / entry.os / entry.version, entry.size,
                       entry.hash, "the manifest", report);
    }
    check_launcher_release(command.site, command.public_key, report);
    return report;
}

}  // namespace velmor::release
