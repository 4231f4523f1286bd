#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "platform/http_client.hpp"

namespace velmor::services {

// Fetches the site's latest news posts and returns the parsed JSON value as it
// came, whatever its shape or HTTP status; the page decides what to show.
[[nodiscard]] std::expected<Json, std::string> fetch_news(std::string_view site_url,
                                                          const platform::http::Trust& trust = {});

}  // namespace velmor::services
