#pragma once

#include <string_view>

namespace velmor::update {

// The files of the game folder that the update service reads and writes.
inline constexpr std::string_view client_file_name = "client.jar";
inline constexpr std::string_view local_manifest_name = "manifest.json";
// The highest release serial accepted from the site, in decimal.
inline constexpr std::string_view accepted_serial_name = "release-serial";
// The same for the launcher's own releases, whose serials are counted apart.
inline constexpr std::string_view accepted_launcher_serial_name = "launcher-release-serial";

}  // namespace velmor::update
