#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/http_client.hpp"
#include "update/records.hpp"

namespace velmor::update {

// Fetches the site's manifest and decides whether `client.jar` in the game
// folder has to be downloaded: when the local manifest names another version
// than the site's, or when the client file is missing. Writes nothing.
[[nodiscard]] std::expected<UpdateInfo, std::string> check_for_updates(const std::filesystem::path& game_folder,
                                                                       std::string_view site_url,
                                                                       const platform::http::Trust& trust = {});

}  // namespace velmor::update
