// The parts of the HTTP client that every system's implementation shares.
#include "platform/http_client.hpp"

namespace velmor::platform::http {

// The limit is given in bytes. For example, `whole_body_limit` reads "response larger than 4194304
// bytes".
std::string body_too_large_description(std::uint64_t max_body_bytes) {
    return "response larger than " + std::to_string(max_body_bytes) + " bytes";
}

Error body_too_large_error(std::uint64_t max_body_bytes) {
    return {FailedAt::Body, body_too_large_description(max_body_bytes), FailureKind::Final, Refusal::BodyTooLarge};
}

std::string idle_description(std::chrono::milliseconds idle_time_limit) {
    auto count = idle_time_limit.count();
    // Whole seconds are shown in s, and anything else in ms. For example, 30000 gives "no data for
    // 30 s" and 1500 gives "no data for 1500 ms".
    if (count % 1000 == 0) return "no data for " + std::to_string(count / 1000) + " s";
    return "no data for " + std::to_string(count) + " ms";
}

namespace {

// Accepts only plain decimal digits. Empty text, signs and spaces give nothing. At most 19 digits
// keeps the value at or below 9999999999999999999, under 2^64, so the sum never overflows.
std::optional<std::uint64_t> parse_byte_count(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (!value.starts_with(unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    auto slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto span = value.substr(0, slash);
    auto total_text = value.substr(slash + 1);

    ContentRange range;
    if (total_text != "*") {
        range.total = parse_byte_count(total_text);
        if (!range.total) return std::nullopt;
    }
    if (span == "*") return range.total ? std::optional(range) : std::nullopt;
    auto dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    range.first_byte = parse_byte_count(span.substr(0, dash));
    range.last_byte = parse_byte_count(span.substr(dash + 1));
    if (!range.first_byte || !range.last_byte || *range.last_byte < *range.first_byte) return std::nullopt;
    if (range.total && *range.last_byte >= *range.total) return std::nullopt;
    return range;
}

// The head handler ignores the head, and every piece is appended to the body. Any body limit in
// `options` is enforced by `get_in_pieces` itself.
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
