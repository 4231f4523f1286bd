#pragma once

#include <filesystem>
#include <string>

#include "site_check.hpp"

namespace velmor::release {

// Checks the site's launcher release as a launcher would see it, when the
// folder has one: the signature over `launcher.json`'s bytes, that it reads,
// and the size and digest of the installer it names. Adds what it found to
// `report`; a site without a launcher manifest is in order.
void check_launcher_release(const std::filesystem::path& site, const std::string& public_key, SiteReport& report);

}  // namespace velmor::release
