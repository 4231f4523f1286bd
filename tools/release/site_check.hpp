#pragma once

#include <expected>
#include <string>
#include <vector>

#include "options.hpp"

namespace velmor::release {

struct SiteReport {
    // What was found in order, one line each.
    std::vector<std::string> lines;
    // Clients whose bytes differ from what the manifest says.
    std::vector<std::string> problems;
};

// Checks the site folder as a launcher would see it: the signature over the
// manifest's bytes, its release serial, and the size and digest of every
// client the manifest names that is in the folder. The error is a fault that
// stops the check (no manifest, no signature, a signature of another key).
[[nodiscard]] std::expected<SiteReport, std::string> check_site(const VerifyCommand& command);

}  // namespace velmor::release
