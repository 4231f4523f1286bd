#include "services/link_opener.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/url_opener.hpp"
#include "services/commands.hpp"

namespace velmor::services {
namespace {

std::string open_error(std::string_view reason) {
    return "Failed to open URL: " + std::string(reason);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
}

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lowered;
}

// The scheme of an absolute address (letters, digits, "+", "-", "." before
// the first colon, starting with a letter), or nothing.
std::optional<std::string_view> scheme_of(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(url.front())) return std::nullopt;
    auto scheme = url.substr(0, colon);
    if (!std::ranges::all_of(scheme, is_scheme_char)) return std::nullopt;
    return scheme;
}

// The host of "//[user@]host[:port]..." after the scheme; empty when there is none.
std::string_view host_of(std::string_view rest) {
    if (!rest.starts_with("//")) return {};
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

// Why `url` is not an address to hand to the browser, or nothing when it is one.
std::optional<std::string> refusal_reason(std::string_view url) {
    auto scheme = scheme_of(url);
    if (!scheme) return "not an absolute URL";
    auto lowered = lower_ascii(*scheme);
    if (lowered != "http" && lowered != "https") {
        return "only http and https addresses are opened, not " + lowered + ":";
    }
    auto host = host_of(url.substr(scheme->size() + 1));
    if (host.empty() || std::ranges::any_of(host, is_blank_or_control)) return "the address has no valid host";
    // The handler gets the address as a C string, which would end at the NUL.
    if (url.find('\0') != std::string_view::npos) return "the address holds a NUL character";
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> open_url(const std::string& url) {
    if (auto reason = refusal_reason(url)) return std::unexpected(open_error(*reason));
    auto opened = platform::open_with_default_handler(url);
    if (!opened) return std::unexpected(open_error(opened.error()));
    return {};
}

void register_link_opener(bridge::CommandTable& table) {
    table.add(bridge::command("open_url", bridge::RunsOn::Foreground, bridge::arguments<std::string>("url"),
                              [](const std::string& url) { return open_url(url); }));
}

}  // namespace velmor::services
