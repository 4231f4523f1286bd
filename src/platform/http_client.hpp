#pragma once

// A minimal HTTP(S) GET client. Every call builds a client of its own and
// drops it when done; nothing is shared or cached between calls. Redirects are
// followed (at most ten in a row) and only http and https are spoken, on the
// first request and on every redirect. The HTTP status is reported but never
// judged: callers decide what a body means. A request may ask for the tail of
// a resource (Range, If-Range); the head reports what a resuming caller needs
// to judge the answer (Content-Range, the validators, Retry-After), and an
// error says whether trying again may help.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmor::platform::http {

// Which certificate authorities vouch for https servers.
struct Trust {
    // A PEM file trusted in place of the system's bundle; the launcher leaves
    // it unset, tests point it at the local site's own certificate.
    std::optional<std::filesystem::path> certificate_authorities;
};

// The most that the launcher reads whole into memory from the site. The
// manifest and the news are a few kilobytes; this leaves them ample room.
inline constexpr std::uint64_t whole_body_limit = 4 << 20;

// Asks for the resource from `first_byte` to its end ("Range: bytes=N-").
struct RangeRequest {
    std::uint64_t first_byte = 0;
    // The validator (ETag or Last-Modified) of the bytes already held, sent as
    // "If-Range" so that a changed resource comes whole (200) instead of a
    // tail that does not fit them; none is sent when empty.
    std::string if_range;
};

struct ClientOptions {
    // Limit on one request as a whole, from connecting to the end of the body.
    std::optional<std::chrono::milliseconds> total_time_limit;
    // Gives up once no byte has arrived for this long, before or after the head.
    std::optional<std::chrono::milliseconds> idle_time_limit;
    // Refuses a body longer than this, as soon as its declared length or its
    // bytes so far show it, so that a hostile site cannot fill memory or disk.
    std::optional<std::uint64_t> max_body_bytes;
    Trust trust;
    // Once stop is requested the request ends promptly, in whatever stage.
    std::stop_token stop;
};

// How far a failed request got, so that callers can pick their error prefix.
enum class FailedAt {
    CreatingClient,  // the client could not be set up
    ResponseHead,    // no final response head arrived (address, connection, TLS, redirects, time limit)
    Body,            // the head arrived but the body could not be read to its end
};

// Whether trying the same request again may succeed.
enum class FailureKind {
    // The network let the request down: connecting, name resolution, a
    // connection reset or closed early, a time or idle limit.
    Transient,
    // The request itself cannot succeed as it stands: an address or protocol
    // that is refused, TLS verification, too many redirects, the body limit,
    // a handler's refusal.
    Final,
    // The stop token was triggered.
    Cancelled,
};

// Which of the client's own refusals ended the request, for callers that act
// on one; the description says the same in words.
enum class Refusal {
    None,          // not one of the refusals below
    BodyTooLarge,  // the body, by its declared length or its bytes so far, passed `max_body_bytes`
};

struct Error {
    FailedAt stage;
    std::string description;
    FailureKind kind = FailureKind::Final;
    Refusal refusal = Refusal::None;
};

// "Content-Range: bytes first-last/total" of a partial answer (206); `total`
// is unset for "*". An unsatisfiable-range answer (416) has only `total`.
struct ContentRange {
    std::optional<std::uint64_t> first_byte;
    std::optional<std::uint64_t> last_byte;
    std::optional<std::uint64_t> total;
};

// Reads a Content-Range value: "bytes first-last/total", "bytes first-last/*"
// or "bytes */total"; nothing for any other text.
[[nodiscard]] std::optional<ContentRange> parse_content_range(std::string_view value);

struct ResponseHead {
    long status = 0;
    // The length that the final response declares, if it declares one.
    std::optional<std::uint64_t> content_length;
    // The final response's Content-Range, when it has a readable one.
    std::optional<ContentRange> content_range;
    // The final response's validators as sent (quotes and "W/" included), or empty.
    std::string etag;
    std::string last_modified;
    // The wait that a 429 or 503 answer asks for ("Retry-After", in seconds or as a date).
    std::optional<std::chrono::seconds> retry_after;
};

// Called with the final response's head, before its first piece.
using HeadHandler = std::function<void(const ResponseHead&)>;
// Called with each piece of the body as it arrives; returning an error text
// aborts the transfer, which then fails at FailedAt::Body with that text.
using PieceHandler = std::function<std::expected<void, std::string>(std::string_view piece)>;

// Sends a GET and hands the body over piece by piece. With `range`, asks only
// for the tail of the resource, for resuming; the caller judges the answer
// (206 with its Content-Range, or a whole 200) by its head.
[[nodiscard]] std::expected<ResponseHead, Error> get_in_pieces(const std::string& url, const ClientOptions& options,
                                                               const HeadHandler& on_head, const PieceHandler& on_piece,
                                                               const std::optional<RangeRequest>& range = std::nullopt);

struct Response {
    long status = 0;
    std::string body;
};

// Sends a GET and collects the whole body.
[[nodiscard]] std::expected<Response, Error> get(const std::string& url, const ClientOptions& options);

// The descriptions of the client's own limits, for callers and tests.
[[nodiscard]] std::string body_too_large_description(std::uint64_t max_body_bytes);
// The error of a body that passed `max_body_bytes`.
[[nodiscard]] Error body_too_large_error(std::uint64_t max_body_bytes);
[[nodiscard]] std::string idle_description(std::chrono::milliseconds idle_time_limit);
inline constexpr std::string_view cancelled_description = "cancelled";

}  // namespace velmor::platform::http
