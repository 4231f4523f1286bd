// The parts of the HTTP client that every system's implementation shares.
#include "platform/http_client.hpp"

namespace velmor::platform::http {

std::string body_too_large_description(std::uint64_t max_body_bytes) {
    return "response larger than " + std::to_string(max_body_bytes) + " bytes";
}

std::string idle_description(std::chrono::milliseconds idle_time_limit) {
    auto count = idle_time_limit.count();
    if (count % 1000 == 0) return "no data for " + std::to_string(count / 1000) + " s";
    return "no data for " + std::to_string(count) + " ms";
}

std::expected<Response, Error> get(const std::string& url, const ClientOptions& options) {
    Response response;
    auto head = get_in_pieces(
        url, options, [](const ResponseHead&) {},
        [&](std::string_view piece) -> std::expected<void, std::string> {
            response.body.append(piece);
            return {};
        });
    if (!head) return std::unexpected(std::move(head.error()));
    response.status = head->status;
    return response;
}

}  // namespace velmor::platform::http
