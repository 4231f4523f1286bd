#include "platform/http_client.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <new>
#include <stop_token>

#include <curl/curl.h>

#include "foundation/text.hpp"

namespace velmor::platform::http {
namespace {

constexpr long max_redirects = 10;
constexpr const char* allowed_protocols = "http,https";
// A request that starts on https must not be led onto plain http, where anyone
// on the path could read or change the answer.
constexpr const char* secure_protocols = "https";
// Larger pieces than libcurl's 16 KiB default mean fewer system calls and
// callbacks on a fast connection; 512 KiB is libcurl's own maximum.
constexpr long receive_buffer_bytes = 512L * 1024;

using Clock = std::chrono::steady_clock;
// The longest wait for network activity before the loop looks at the clock and
// the stop request again; a stop request also wakes it at once.
constexpr std::chrono::milliseconds longest_wait{1000};

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init is not thread-safe; background commands may race to the first request.
void initialise_library_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared with libcurl's callbacks during one transfer.
struct Transfer {
    CURL* handle = nullptr;
    const HeadHandler* on_head = nullptr;
    const PieceHandler* on_piece = nullptr;
    std::optional<std::uint64_t> max_body_bytes;
    bool https_only = false;
    bool final_head_seen = false;
    std::optional<std::string> location;
    ResponseHead head;
    std::uint64_t body_bytes = 0;
    // When the last byte of a head or body arrived, or the request started.
    Clock::time_point last_arrival = Clock::now();
    // Set when one of our own handlers stopped the transfer.
    std::optional<Error> handler_error;
    // Set when a redirect would have left https.
    std::optional<std::string> refused_redirect;
};

// A handler's failure ends the transfer in its body, whatever stage it came in.
Error handler_failure(std::string description) {
    return {FailedAt::Body, std::move(description), FailureKind::Final};
}

bool is_blank_line(std::string_view line) {
    return line == "\r\n" || line == "\n";
}

// A head that libcurl is about to replace with another: an informational
// answer, or a redirect that it will follow (or refuse for being one too many).
bool is_intermediate_head(long status, bool has_location) {
    if (status >= 100 && status < 200) return true;
    return status >= 300 && status < 400 && status != 304 && has_location;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_case_prefix) {
    if (text.size() < lower_case_prefix.size()) return false;
    for (std::size_t i = 0; i < lower_case_prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower_case_prefix[i]) return false;
    }
    return true;
}

// The value of a "Location:" header line, or nothing for any other line.
std::optional<std::string> location_value(std::string_view line) {
    constexpr std::string_view name = "location:";
    if (!starts_with_ignoring_case(line, name)) return std::nullopt;
    return std::string(trim_white_space(line.substr(name.size())));
}

// A relative or scheme-relative address keeps the scheme of the request.
bool leads_to_plain_http(std::string_view location) {
    return starts_with_ignoring_case(location, "http:");
}

// The value of a header line named `name` (lower case, with its colon),
// without surrounding blanks; nothing for a line of another name.
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
    if (!starts_with_ignoring_case(line, name)) return std::nullopt;
    return trim_white_space(line.substr(name.size()));
}

// Keeps what a resuming caller needs from one header line of the current head.
void note_header(ResponseHead& head, std::string_view line) {
    if (auto value = header_value(line, "etag:")) {
        head.etag = *value;
    } else if (auto value = header_value(line, "last-modified:")) {
        head.last_modified = *value;
    } else if (auto value = header_value(line, "content-range:")) {
        head.content_range = parse_content_range(*value);
    }
}

// Failures of the network, which may not happen on the next attempt.
bool is_transient(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

// False when the head already shows that the body is too long.
bool finish_head(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (is_intermediate_head(status, transfer.location.has_value())) {
        if (status >= 300 && transfer.https_only && leads_to_plain_http(*transfer.location)) {
            transfer.refused_redirect = "refused a redirect from https to plain http: " + *transfer.location;
            return false;
        }
        return true;
    }

    transfer.final_head_seen = true;
    transfer.head.status = status;
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        transfer.head.content_length = static_cast<std::uint64_t>(length);
    }
    curl_off_t retry_after = 0;
    if (curl_easy_getinfo(transfer.handle, CURLINFO_RETRY_AFTER, &retry_after) == CURLE_OK && retry_after > 0) {
        transfer.head.retry_after = std::chrono::seconds(retry_after);
    }
    if (transfer.max_body_bytes && transfer.head.content_length &&
        *transfer.head.content_length > *transfer.max_body_bytes) {
        transfer.handler_error = body_too_large_error(*transfer.max_body_bytes);
        return false;
    }
    if (*transfer.on_head) (*transfer.on_head)(transfer.head);
    return true;
}

// Exceptions must not unwind through libcurl's C frames: each callback catches
// them and stops the transfer instead.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    transfer.last_arrival = Clock::now();
    try {
        if (line.starts_with("HTTP/")) {
            transfer.final_head_seen = false;
            transfer.location.reset();
            transfer.head = {};
            transfer.body_bytes = 0;
        } else if (auto location = location_value(line)) {
            transfer.location = std::move(location);
        } else if (is_blank_line(line)) {
            if (!finish_head(transfer)) return 0;
        } else {
            note_header(transfer.head, line);
        }
    } catch (const std::exception& error) {
        transfer.handler_error = handler_failure(error.what());
        return 0;
    }
    return line.size();
}

size_t on_body_piece(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view piece(data, size * count);
    transfer.last_arrival = Clock::now();
    transfer.body_bytes += piece.size();
    if (transfer.max_body_bytes && transfer.body_bytes > *transfer.max_body_bytes) {
        transfer.handler_error = body_too_large_error(*transfer.max_body_bytes);
        return 0;
    }
    try {
        if (auto taken = (*transfer.on_piece)(piece); !taken) {
            transfer.handler_error = handler_failure(std::move(taken.error()));
            return 0;
        }
    } catch (const std::bad_alloc&) {
        transfer.handler_error = handler_failure("not enough memory for the response body");
        return 0;
    } catch (const std::exception& error) {
        transfer.handler_error = handler_failure(error.what());
        return 0;
    }
    return piece.size();
}

std::string describe(CURLcode code, const char* error_buffer) {
    if (error_buffer[0] != '\0') return error_buffer;
    return curl_easy_strerror(code);
}

struct Stopped {
    std::string description;
    FailureKind kind;
};

// Drives the transfer until libcurl finishes it, or until the caller stops it
// or the idle limit runs out, which end it here with that description.
std::expected<CURLcode, Stopped> run(CURLM* multi, Transfer& transfer, const ClientOptions& options) {
    // A stop request from another thread wakes the wait below at once.
    std::stop_callback wake(options.stop, [multi] { curl_multi_wakeup(multi); });
    for (;;) {
        int running = 0;
        if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            return std::unexpected(Stopped{curl_multi_strerror(code), FailureKind::Final});
        }
        if (running == 0) break;
        if (options.stop.stop_requested()) {
            return std::unexpected(Stopped{std::string(cancelled_description), FailureKind::Cancelled});
        }

        auto wait = longest_wait;
        if (options.idle_time_limit) {
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.last_arrival);
            if (idle >= *options.idle_time_limit) {
                return std::unexpected(Stopped{idle_description(*options.idle_time_limit), FailureKind::Transient});
            }
            wait = std::min(wait, *options.idle_time_limit - idle);
        }
        if (CURLMcode code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
            code != CURLM_OK) {
            return std::unexpected(Stopped{curl_multi_strerror(code), FailureKind::Final});
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) return message->data.result;
    }
    return std::unexpected(Stopped{"the transfer ended without a result", FailureKind::Final});
}

}  // namespace

std::expected<ResponseHead, Error> get_in_pieces(const std::string& url, const ClientOptions& options,
                                                 const HeadHandler& on_head, const PieceHandler& on_piece,
                                                 const std::optional<RangeRequest>& range) {
    initialise_library_once();
    Handle handle(curl_easy_init());
    if (!handle) return std::unexpected(Error{FailedAt::CreatingClient, "could not initialise libcurl"});

    Transfer transfer;
    transfer.handle = handle.get();
    transfer.on_head = &on_head;
    transfer.on_piece = &on_piece;
    transfer.max_body_bytes = options.max_body_bytes;
    transfer.https_only = starts_with_ignoring_case(url, "https:");
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) setup = curl_easy_setopt(handle.get(), option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, allowed_protocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, transfer.https_only ? secure_protocols : allowed_protocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    // Worker threads must not receive SIGALRM from name resolution time-outs.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    if (options.total_time_limit) set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_time_limit->count()));
    if (options.trust.certificate_authorities) set(CURLOPT_CAINFO, options.trust.certificate_authorities->c_str());
    std::string range_text;
    HeaderList extra_headers;
    if (range) {
        range_text = std::to_string(range->first_byte) + "-";
        set(CURLOPT_RANGE, range_text.c_str());
        if (!range->if_range.empty()) {
            extra_headers.reset(curl_slist_append(nullptr, ("If-Range: " + range->if_range).c_str()));
            if (!extra_headers) return std::unexpected(Error{FailedAt::CreatingClient, "could not initialise libcurl"});
            set(CURLOPT_HTTPHEADER, extra_headers.get());
        }
    }
    set(CURLOPT_HEADERFUNCTION, on_header_line);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, on_body_piece);
    set(CURLOPT_WRITEDATA, &transfer);
    if (setup != CURLE_OK) return std::unexpected(Error{FailedAt::CreatingClient, curl_easy_strerror(setup)});

    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle.get()) != CURLM_OK) {
        return std::unexpected(Error{FailedAt::CreatingClient, "could not initialise libcurl"});
    }
    auto outcome = run(multi.get(), transfer, options);
    curl_multi_remove_handle(multi.get(), handle.get());
    auto stage = transfer.final_head_seen ? FailedAt::Body : FailedAt::ResponseHead;
    if (!outcome) return std::unexpected(Error{stage, std::move(outcome.error().description), outcome.error().kind});
    CURLcode result = *outcome;
    if (result == CURLE_OK) return transfer.head;
    if (transfer.refused_redirect) {
        return std::unexpected(Error{FailedAt::ResponseHead, *transfer.refused_redirect, FailureKind::Final});
    }
    if (transfer.handler_error) return std::unexpected(std::move(*transfer.handler_error));
    auto kind = is_transient(result) ? FailureKind::Transient : FailureKind::Final;
    return std::unexpected(Error{stage, describe(result, error_buffer), kind});
}

}  // namespace velmor::platform::http
