#include "platform/http_client.hpp"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include "platform/file_io.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"
#include "platform/windows/winhttp_request.hpp"

namespace velmor::platform::http {
namespace {

constexpr int max_redirects = 10;
constexpr DWORD receive_piece_bytes = 512 * 1024;
constexpr std::string_view untrusted_server = "the secure connection failed: the server's certificate is not trusted";

using OwnedInternet = std::unique_ptr<void, decltype([](HINTERNET handle) { ::WinHttpCloseHandle(handle); })>;

std::string error_text(DWORD error) {
    // Which of these the system reports for an untrusted server differs
    // between versions; the player needs to know only what failed.
    switch (error) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
            return std::string(untrusted_server);
        default:
            return describe_system_error(static_cast<int>(error));
    }
}

// The parts of an address that WinHTTP asks for one by one.
struct Address {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path_and_query;
    std::string origin;  // scheme://host:port, to resolve relative redirects
};

std::expected<Address, std::string> parse_address(const std::string& url) {
    auto scheme_end = url.find("://");
    std::string scheme = scheme_end == std::string::npos ? "" : url.substr(0, scheme_end);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") {
        return std::unexpected("unsupported address \"" + url + "\": only http and https are spoken");
    }
    std::wstring wide = windows::widen(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts) || parts.dwHostNameLength == 0) {
        return std::unexpected("malformed address \"" + url + "\"");
    }
    Address address;
    address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    address.port = parts.nPort;
    address.path_and_query.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) address.path_and_query.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (address.path_and_query.empty()) address.path_and_query = L"/";
    address.origin = scheme + "://" + windows::narrow(address.host) + ":" + std::to_string(address.port);
    return address;
}

bool is_plain_http(const std::string& url) {
    auto address = parse_address(url);
    return address && !address->secure;
}

// The target of a Location header, relative to the address it came from.
std::string resolve(const std::string& base, const Address& from, const std::string& location) {
    if (location.find("://") != std::string::npos) return location;
    if (location.starts_with("//")) return base.substr(0, base.find("://") + 1) + location;
    if (location.starts_with("/")) return from.origin + location;
    std::string path = windows::narrow(from.path_and_query);
    path = path.substr(0, path.find_first_of("?#"));
    return from.origin + path.substr(0, path.rfind('/') + 1) + location;
}

// A body that ended before its declared length, in libcurl's words, so that
// the messages built on it read the same on every system.
std::string cut_short_description(std::uint64_t missing_bytes) {
    return "transfer closed with " + std::to_string(missing_bytes) + " bytes remaining to read";
}

// WinHTTP's own code, or the socket's where a system passes that on.
bool is_timeout(DWORD error) {
    return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
}

std::optional<std::wstring> header_text(HINTERNET request, DWORD query) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

// "Range" and, with a validator that is one header value, "If-Range".
std::wstring range_request_headers(const RangeRequest& range) {
    std::wstring headers = L"Range: bytes=" + std::to_wstring(range.first_byte) + L"-";
    if (!range.if_range.empty() && range.if_range.find_first_of("\r\n") == std::string::npos) {
        headers += L"\r\nIf-Range: " + windows::widen(range.if_range);
    }
    return headers;
}

// What a resuming caller needs from the head: the validators, the range sent
// and the wait a busy site asks for (in seconds; a date is not read here).
void note_resume_headers(HINTERNET request, ResponseHead& head) {
    auto text = [&](DWORD query) {
        auto value = header_text(request, query);
        return value ? windows::narrow(*value) : std::string();
    };
    head.etag = text(WINHTTP_QUERY_ETAG);
    head.last_modified = text(WINHTTP_QUERY_LAST_MODIFIED);
    if (auto value = text(WINHTTP_QUERY_CONTENT_RANGE); !value.empty()) head.content_range = parse_content_range(value);
    auto wait = text(WINHTTP_QUERY_RETRY_AFTER);
    if (!wait.empty() && wait.size() <= 9 && wait.find_first_not_of("0123456789") == std::string::npos) {
        head.retry_after = std::chrono::seconds(std::stoll(wait));
    }
}

std::optional<std::uint64_t> content_length(HINTERNET request) {
    auto text = header_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty() || text->size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : *text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return value;
}

// A certificate authority read from a PEM file, trusted in place of the system's.
struct TrustedAuthority {
    PCCERT_CONTEXT certificate = nullptr;
    TrustedAuthority() = default;
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;
    ~TrustedAuthority() {
        if (certificate != nullptr) ::CertFreeCertificateContext(certificate);
    }
};

std::expected<void, std::string> load_authority(const std::filesystem::path& file, TrustedAuthority& authority) {
    auto pem = read_whole_file(file);
    if (!pem) return std::unexpected("cannot read the trusted certificates file " + windows::utf8_path(file));
    DWORD size = 0;
    if (!::CryptStringToBinaryA(pem->c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return std::unexpected("no certificate in " + windows::utf8_path(file));
    }
    std::vector<BYTE> der(size);
    ::CryptStringToBinaryA(pem->c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
    authority.certificate = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
    if (authority.certificate == nullptr) return std::unexpected("no certificate in " + windows::utf8_path(file));
    return {};
}

// Whether the server's chain ends at the trusted authority and is otherwise
// sound. WinHTTP has checked the host name and the dates already; only the
// unknown root was let through, for this check to decide.
bool chain_ends_at(HINTERNET request, const TrustedAuthority& authority) {
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || server == nullptr) {
        return false;
    }
    HCERTSTORE extra = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    ::CertAddCertificateContextToStore(extra, authority.certificate, CERT_STORE_ADD_ALWAYS, nullptr);
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool trusted = false;
    if (::CertGetCertificateChain(nullptr, server, nullptr, extra, &parameters, 0, nullptr, &chain) &&
        chain != nullptr && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        DWORD problems = chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT);
        trusted = problems == 0 &&
                  ::CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo, authority.certificate->pCertInfo);
    }
    if (chain != nullptr) ::CertFreeCertificateChain(chain);
    ::CertCloseStore(extra, 0);
    ::CertFreeCertificateContext(server);
    return trusted;
}

}  // namespace

std::expected<ResponseHead, Error> get_in_pieces(const std::string& url, const ClientOptions& options,
                                                 const HeadHandler& on_head, const PieceHandler& on_piece,
                                                 const std::optional<RangeRequest>& range) {
    auto fail = [](FailedAt stage, std::string text, FailureKind kind = FailureKind::Final) {
        return std::unexpected(Error{stage, std::move(text), kind});
    };
    auto cancelled = [&](FailedAt stage, std::string text) {
        return fail(stage, std::move(text), FailureKind::Cancelled);
    };
    auto transient = [&](FailedAt stage, std::string text) {
        return fail(stage, std::move(text), FailureKind::Transient);
    };
    const std::wstring range_headers = range ? range_request_headers(*range) : std::wstring();

    TrustedAuthority authority;
    if (options.trust.certificate_authorities) {
        if (auto loaded = load_authority(*options.trust.certificate_authorities, authority); !loaded) {
            return fail(FailedAt::CreatingClient, loaded.error());
        }
    }
    // Asynchronous, so that a stop or the time limit ends a wait without
    // closing a handle that a call is still using.
    OwnedInternet session(::WinHttpOpen(L"VelmorLauncher", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) {
        // Windows before 8.1 knows no automatic proxy; the default one then.
        session.reset(::WinHttpOpen(L"VelmorLauncher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    }
    if (!session) return fail(FailedAt::CreatingClient, error_text(::GetLastError()));

    windows::AsyncRequest::Deadline deadline;
    if (options.total_time_limit) deadline = std::chrono::steady_clock::now() + *options.total_time_limit;
    // A wait that failed for a reason of its own, in the caller's terms.
    auto wait_failure = [&](FailedAt stage, const windows::RequestFailure& failure) {
        using Cause = windows::RequestFailure::Cause;
        if (failure.cause == Cause::Stopped) return cancelled(stage, std::string(cancelled_description));
        if (failure.cause == Cause::Deadline) return cancelled(stage, "total time limit reached");
        if (is_timeout(failure.error) && options.idle_time_limit) {
            return transient(stage, idle_description(*options.idle_time_limit));
        }
        return transient(stage, error_text(failure.error));
    };
    std::string current = url;
    auto first = parse_address(url);
    bool https_only = first && first->secure;
    for (int hop = 0;; ++hop) {
        auto address = parse_address(current);
        if (!address) return fail(FailedAt::ResponseHead, address.error());
        OwnedInternet connection(::WinHttpConnect(session.get(), address->host.c_str(), address->port, 0));
        if (!connection) return fail(FailedAt::ResponseHead, error_text(::GetLastError()));
        windows::AsyncRequest exchange(connection.get(), address->path_and_query.c_str(),
                                       address->secure ? WINHTTP_FLAG_SECURE : 0, options.stop, deadline);
        HINTERNET request = exchange.handle();
        if (request == nullptr) return fail(FailedAt::ResponseHead, error_text(::GetLastError()));

        // The idle limit bounds each wait for the network; without one, the system's defaults.
        if (options.idle_time_limit) {
            int idle = static_cast<int>(options.idle_time_limit->count());
            ::WinHttpSetTimeouts(request, idle, idle, idle, idle);
            // The wait for the response head has a limit of its own.
            DWORD head_wait = static_cast<DWORD>(idle);
            ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait, sizeof head_wait);
        }
        // Redirects are followed here, so that each one is checked like the first address.
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        ::WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
        if (address->secure && authority.certificate != nullptr) {
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            ::WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
        }

        if (auto sent = exchange.send(range_headers.empty() ? nullptr : range_headers.c_str()); !sent) {
            return wait_failure(FailedAt::ResponseHead, sent.error());
        }
        if (address->secure && authority.certificate != nullptr && !chain_ends_at(request, authority)) {
            return fail(FailedAt::ResponseHead, std::string(untrusted_server));
        }

        DWORD status = 0;
        DWORD size = sizeof status;
        ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        auto location = header_text(request, WINHTTP_QUERY_LOCATION);
        if (status >= 300 && status < 400 && status != 304 && location) {
            if (hop >= max_redirects) {
                return fail(FailedAt::ResponseHead,
                            "more than " + std::to_string(max_redirects) + " redirects in a row");
            }
            std::string target = windows::narrow(*location);
            // A request that starts on https must not be led onto plain http,
            // where anyone on the path could read or change the answer.
            std::string next = resolve(current, *address, target);
            if (https_only && is_plain_http(next)) {
                return fail(FailedAt::ResponseHead, "refused a redirect from https to plain http: " + target);
            }
            current = std::move(next);
            continue;
        }

        ResponseHead head;
        head.status = static_cast<long>(status);
        head.content_length = content_length(request);
        note_resume_headers(request, head);
        if (options.max_body_bytes && head.content_length && *head.content_length > *options.max_body_bytes) {
            return std::unexpected(body_too_large_error(*options.max_body_bytes));
        }
        try {
            if (on_head) on_head(head);
        } catch (const std::exception& error) {
            return fail(FailedAt::Body, error.what());
        }

        std::uint64_t received = 0;
        for (;;) {
            auto read = exchange.read(receive_piece_bytes);
            if (!read) return wait_failure(FailedAt::Body, read.error());
            std::string_view piece = *read;
            if (piece.empty()) break;
            received += piece.size();
            if (options.max_body_bytes && received > *options.max_body_bytes) {
                return std::unexpected(body_too_large_error(*options.max_body_bytes));
            }
            try {
                if (auto taken = on_piece(piece); !taken) {
                    return fail(FailedAt::Body, std::move(taken.error()));
                }
            } catch (const std::bad_alloc&) {
                return fail(FailedAt::Body, "not enough memory for the response body");
            } catch (const std::exception& error) {
                return fail(FailedAt::Body, error.what());
            }
        }
        // A connection that closes before the declared length may read as the
        // body's end: the bytes so far are then a cut body, not a whole one.
        bool bodiless = status == 204 || status == 304;
        if (!bodiless && head.content_length && received < *head.content_length) {
            return transient(FailedAt::Body, cut_short_description(*head.content_length - received));
        }
        return head;
    }
}

}  // namespace velmor::platform::http
