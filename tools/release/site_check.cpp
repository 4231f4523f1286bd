#include "site_check.hpp"

#include <array>

#include "interrupted_publish.hpp"
#include "launcher_site_check.hpp"
#include "signing_key.hpp"
#include "site_download_check.hpp"
#include "site_lock.hpp"
#include "update/manifest_signature.hpp"
#include "update/records.hpp"
#include "update/release_serial.hpp"

namespace velmor::release {
namespace {

bool is_plain_segment(std::string_view segment) {
    return !segment.empty() && segment != "." && segment != ".." && segment.find('/') == std::string_view::npos &&
           segment.find('\0') == std::string_view::npos;
}

// The key as the build setting takes it, or the public key file that keygen wrote.
std::expected<std::string, std::string> public_key_of(const std::string& argument) {
    auto key = update::read_release_public_key(argument);
    if (key) return argument;
    std::error_code error;
    if (std::filesystem::is_regular_file(argument, error)) return read_public_key_file(argument);
    return std::unexpected("the public key is " + key.error());
}

// Completes or undoes a publish that was cut short, under the site's lock so
// that a publish running now is not taken for one. A folder that cannot be
// written (a read-only copy) is checked as it stands.
std::expected<void, std::string> finish_what_was_cut_short(const std::filesystem::path& site, SiteReport& report) {
    auto lock = SiteLock::acquire(site);
    if (lock) {
        auto notes = finish_interrupted_publish(*lock);
        if (!notes) return std::unexpected(notes.error());
        report.lines = std::move(*notes);
        return {};
    }
    std::error_code error;
    if (std::filesystem::exists(site / publish_record_name, error)) {
        report.problems.push_back("an interrupted publish is not finished (" + lock.error() +
                                  "): run verify or publish where the folder can be written");
    }
    return {};
}

}  // namespace

std::expected<SiteReport, std::string> check_site(const VerifyCommand& command) {
    auto public_key = public_key_of(command.public_key);
    if (!public_key) return std::unexpected(public_key.error());
    std::error_code error;
    if (!std::filesystem::is_directory(command.site, error)) {
        return std::unexpected("no site folder at " + command.site.string());
    }
    SiteReport report;
    if (auto finished = finish_what_was_cut_short(command.site, report); !finished) {
        return std::unexpected(finished.error());
    }
    auto manifest_text = read_site_file(command.site / "manifest.json");
    if (!manifest_text) return std::unexpected(manifest_text.error());
    auto signature = read_site_file(command.site / "manifest.json.sig");
    if (!signature) return std::unexpected(signature.error());
    if (auto verified = update::verify_manifest_signature(*manifest_text, *signature, std::array{*public_key});
        !verified) {
        return std::unexpected("manifest.json.sig does not verify manifest.json: " + verified.error());
    }
    auto manifest = record::from_text<update::Manifest>(*manifest_text);
    if (!manifest) return std::unexpected("manifest.json does not read as a manifest: " + manifest.error());
    auto serial = update::manifest_release_serial(*manifest_text);
    if (!serial) return std::unexpected("manifest.json has no release serial: " + serial.error());

    report.lines.push_back("manifest.json: signed by this key, release serial " + std::to_string(*serial) +
                           ", latest standalone " + manifest->latest.standalone);
    for (const auto& entry : manifest->files) {
        if (!is_plain_segment(entry.os) || !is_plain_segment(entry.version)) {
            report.problems.push_back("a file entry names no file of the site: os \"" + entry.os + "\", version \"" +
                                      entry.version + "\"");
            continue;
        }
        check_download(command.site, std::filesystem::path("download") / entry.os / entry.version, entry.size,
                       entry.hash, "the manifest", report);
    }
    check_launcher_release(command.site, *public_key, report);
    return report;
}

}  // namespace velmor::release
