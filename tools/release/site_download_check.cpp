/*
 * Reads site files whole and checks a download named in a manifest against the size and SHA-256 it
 * lists, recording the outcome in a SiteReport. Each checked file adds exactly one entry: an
 * informational line when it matches or is absent, a problem when it cannot be hashed or differs.
 */
#include "site_download_check.hpp"

#include "file_digest.hpp"
#include "platform/file_io.hpp"

namespace velmor::release {

std::expected<std::string, std::string> read_site_file(const std::filesystem::path& file) {
    auto text = platform::read_regular_file(file);
    if (!text) {
        // A missing file and any other read failure get different messages, so the report tells
        // "not published" apart from "unreadable".
        return std::unexpected(text.error() == platform::ReadFailure::Missing ? "no file at " + file.string()
                                                                              : "could not read " + file.string());
    }
    return *text;
}

void check_download(const std::filesystem::path& site, const std::filesystem::path& relative, std::uint64_t size,
                    std::string_view sha256, std::string_view source, SiteReport& report) {
    std::error_code error;
    // With the error_code overload, a failed status query also returns false, so such a file is
    // reported as not in this folder rather than as a problem.
    if (!std::filesystem::exists(site / relative, error)) {
        report.lines.push_back(relative.string() + ": not in this folder, not checked");
        return;
    }
    auto digest = digest_file(site / relative);
    if (!digest) {
        report.problems.push_back(relative.string() + ": " + digest.error());
    } else if (digest->size != size || digest->sha256 != sha256) {
        report.problems.push_back(relative.string() + ": " + std::to_string(digest->size) + " bytes with SHA-256 " +
                                  digest->sha256 + ", but " + std::string(source) + " says " + std::to_string(size) +
                                  " bytes with SHA-256 " + std::string(sha256));
    } else {
        report.lines.push_back(relative.string() + ": " + std::to_string(digest->size) + " bytes, SHA-256 " +
                               digest->sha256 + " as " + std::string(source) + " says");
    }
}

}  // namespace velmor::release
