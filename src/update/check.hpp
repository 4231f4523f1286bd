#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http_client.hpp"
#include "update/records.hpp"

namespace velmor::update {

// Fetches the site's manifest and decides whether `client.jar` in the game
// folder has to be downloaded: when the local manifest names another version
// than the site's, or when the client file is missing. With release keys, the
// manifest counts only when one of them signed it and its release serial is
// not below the highest accepted before; a higher serial is then the one
// thing the check writes. Without keys the manifest is taken as the site serves it.
[[nodiscard]] std::expected<UpdateInfo, std::string> check_for_updates(const std::filesystem::path& game_folder,
                                                                       std::string_view site_url,
                                                                       const platform::http::Trust& trust = {},
                                                                       std::span<const std::string> release_keys = {},
                                                                       std::stop_token stop = {});

}  // namespace velmor::update
