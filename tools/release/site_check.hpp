#pragma once

#include <expected>
#include <string>
#include <vector>

#include "options.hpp"

namespace velmor::release {

struct SiteReport {
    // What was found in order, one line each.
    std::vector<std::string> lines;
    // Clients whose bytes differ from what the manifest says, and a publish
    // cut short that could not be finished.
    std::vector<std::string> problems;
};

// First completes or undoes a publish into the folder that was cut short
// (interrupted_publish.hpp). Then checks the site folder as a launcher would see it: the signature over the
// manifest's bytes, its release serial, and the size and digest of every
// client the manifest names that is in the folder. The error is a fault that
// stops the check (no manifest, no signature, a signature of another key).
[[nodiscard]] std::expected<SiteReport, std::string> check_site(const VerifyCommand& command);

}  // namespace velmor::release
