/*
 * Fetches the site's news for a background command. fetch_news appends the updates path to the
 * site URL, makes one GET bounded by a ten-second total limit and the caller's stop token, then
 * parses the body strictly. HTTP failures are worded for the page by the stage they failed at.
 */
#include "services/news_feed.hpp"

#include <chrono>

#include "services/commands.hpp"

namespace velmor::services {
namespace {

constexpr std::chrono::seconds request_time_limit{10};

// A body failure falls out of the switch to the same "Failed to parse response" wording that a
// JSON parse error gets.
std::string news_fetch_error(const platform::http::Error& error) {
    using platform::http::FailedAt;
    switch (error.stage) {
        case FailedAt::CreatingClient:
            return "Failed to create HTTP client: " + error.description;
        case FailedAt::ResponseHead:
            return "Failed to fetch updates: " + error.description;
        case FailedAt::Body:
            break;
    }
    return "Failed to parse response: " + error.description;
}

}  // namespace

std::expected<Json, std::string> fetch_news(std::string_view site_url, const platform::http::Trust& trust,
                                            std::stop_token stop) {
    // No idle limit is set, so only the ten seconds overall, a stop or the whole-body size cap end
    // the request.
    auto response = platform::http::get(std::string(site_url) + "/api/updates/latest",
                                        {.total_time_limit = request_time_limit,
                                         .idle_time_limit = std::nullopt,
                                         .max_body_bytes = platform::http::whole_body_limit,
                                         .trust = trust,
                                         .stop = std::move(stop)});
    if (!response) return std::unexpected(news_fetch_error(response.error()));
    auto news = record::parse_strict(response->body);
    if (!news) return std::unexpected("Failed to parse response: " + news.error());
    return std::move(*news);
}

// The site URL and certificate authorities are captured as copies, so later calls do not read the
// launcher context.
void register_news_feed(bridge::CommandTable& table, const LauncherContext& context) {
    // The command keeps the name the page knows; what it fetches is the site's news.
    table.add(
        bridge::command("fetch_updates", bridge::RunsOn::Background, bridge::no_arguments(),
                        [site = context.site_url,
                         trust = platform::http::Trust{.certificate_authorities = context.certificate_authorities}](
                            std::stop_token stop) { return fetch_news(site, trust, std::move(stop)); }));
}

}  // namespace velmor::services
