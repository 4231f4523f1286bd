#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/bridge.hpp"
#include "platform/http_client.hpp"
#include "update/records.hpp"

namespace velmor::update {

// Downloads the client named by the check's standalone entry, verifies its
// SHA-256 against the entry's `hash` and installs it as `client.jar` in the
// game folder, then records the version in the local manifest. Sends
// "download-progress" events while the body arrives. Each file is replaced
// whole or not at all, the client first, so a failure never leaves a damaged
// client that the local manifest vouches for. A missing game folder is made
// first, open to its owner alone; an error about either file names the folder.
[[nodiscard]] std::expected<void, std::string> download_update(const std::filesystem::path& game_folder,
                                                               std::string_view site_url, const UpdateInfo& info,
                                                               bridge::EventSink& events,
                                                               const platform::http::Trust& trust = {});

}  // namespace velmor::update
