#include "foundation/record.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmor::record {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

struct DuplicateKey {
    std::string key;
};

// nlohmann's messages start with an internal tag such as "[json.exception.parse_error.101] ".
std::string without_exception_tag(std::string message) {
    if (message.starts_with("[json.exception.")) {
        if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
}

struct TooDeep {};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1 when there is none.
int escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Rewrites every escaped surrogate that is not half of a pair as "\ufffd". A
// backslash always starts an escape of two or more characters, inside a string
// or (as an error either way) outside one, so escapes are found without
// tracking strings.
std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out += text[at++];
            continue;
        }
        int unit = escaped_unit(text, at);
        if (unit < 0) {
            out.append(text.substr(at, 2));
            at += 2;
        } else if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, at + 6))) {
            out.append(text.substr(at, 12));
            at += 12;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            out += "\\ufffd";
            at += 6;
        } else {
            out.append(text.substr(at, 6));
            at += 6;
        }
    }
    return out;
}

// The JSON library takes a NUL byte for the end of its input and would accept
// whatever follows. No JSON text holds a raw NUL (inside a string it must be
// escaped), so one anywhere is an error, placed as the library places others.
std::optional<std::string> nul_byte_error(std::string_view text) {
    auto at = text.find('\0');
    if (at == std::string_view::npos) return std::nullopt;
    auto line_start = text.rfind('\n', at);
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    auto column = line_start == std::string_view::npos ? at + 1 : at - line_start;
    return "unexpected NUL byte at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

ReadResult<Json> parse_strict(std::string_view text, LoneSurrogates lone_surrogates) {
    // The JSON library silently skips a byte-order mark; a record file must not start with one.
    if (text.starts_with(byte_order_mark)) {
        return std::unexpected("expected value at line 1 column 1");
    }
    if (auto error = nul_byte_error(text)) return std::unexpected(*error);
    std::string replaced;
    if (lone_surrogates == LoneSurrogates::Replace && text.find("\\u") != std::string_view::npos) {
        replaced = replace_lone_surrogate_escapes(text);
        text = replaced;
    }

    // The library reads nesting with a stack of its own, not by recursion, and
    // reports each container's depth as it opens, so the limit holds at any depth.
    std::vector<std::set<std::string>> open_objects;
    auto watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                if (depth >= max_json_depth) throw TooDeep{};
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::array_start:
                if (depth >= max_json_depth) throw TooDeep{};
                break;
            case Json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second) {
                    throw DuplicateKey{parsed.get<std::string>()};
                }
                break;
            case Json::parse_event_t::object_end:
                open_objects.pop_back();
                break;
            default:
                break;
        }
        return true;
    };

    try {
        return Json::parse(text.begin(), text.end(), watch_keys);
    } catch (const DuplicateKey& duplicate) {
        return std::unexpected("duplicate field `" + duplicate.key + "`");
    } catch (const TooDeep&) {
        return std::unexpected("nested deeper than " + std::to_string(max_json_depth) + " levels");
    } catch (const Json::exception& error) {
        return std::unexpected(without_exception_tag(error.what()));
    }
}

std::string to_pretty_text(const Json& value) {
    return value.dump(2);
}

namespace detail {

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::string:
            return "string " + value.dump();
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace detail
}  // namespace velmor::record
