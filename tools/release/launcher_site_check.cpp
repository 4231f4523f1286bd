/*
 * Checks a site's launcher release in the order a launcher relies on it. The manifest must be
 * present, its signature must verify against the one public key given, and it must read as a
 * launcher manifest. Only then is the installer it names checked for size and digest. Findings go
 * into the report as lines, and failures as problems.
 */
#include "launcher_site_check.hpp"

#include <array>

#include "platform/file_io.hpp"
#include "site_download_check.hpp"
#include "update/launcher_release.hpp"
#include "update/manifest_signature.hpp"

namespace velmor::release {

void check_launcher_release(const std::filesystem::path& site, const std::string& public_key, SiteReport& report) {
    // Dropping the first character of each launcher path gives a name to join under the site
    // folder.
    constexpr std::string_view manifest_name = update::launcher_manifest_path.substr(1);
    constexpr std::string_view signature_name = update::launcher_signature_path.substr(1);
    auto text = platform::read_regular_file(site / manifest_name);
    // Only a missing manifest counts as in order; any other read failure is a problem.
    if (!text && text.error() == platform::ReadFailure::Missing) {
        report.lines.push_back("launcher.json: not in this folder, no launcher release published");
        return;
    }
    auto problem = [&](std::string what) { report.problems.push_back(std::move(what)); };
    if (!text) return problem("could not read " + (site / manifest_name).string());
    auto signature = read_site_file(site / signature_name);
    if (!signature) return problem(signature.error());
    if (auto verified = update::verify_manifest_signature(*text, *signature, std::array{public_key}); !verified) {
        return problem("launcher.json.sig does not verify launcher.json: " + verified.error());
    }
    auto release = update::read_launcher_release(*text);
    if (!release) return problem("launcher.json does not read as a launcher manifest: " + release.error());
    report.lines.push_back("launcher.json: signed by this key, launcher release serial " +
                           std::to_string(release->releaseSerial) + ", launcher " + release->version);
    // The installer is looked for under the site at download/<launcher kind>/<version>.
    check_download(site, std::filesystem::path("download") / update::launcher_kind / release->version, release->size,
                   release->hash, "launcher.json", report);
}

}  // namespace velmor::release
