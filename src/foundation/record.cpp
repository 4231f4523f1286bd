#include "foundation/record.hpp"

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

}  // namespace

ReadResult<Json> parse_strict(std::string_view text) {
    // The JSON library silently skips a byte-order mark; a record file must not start with one.
    if (text.starts_with(byte_order_mark)) {
        return std::unexpected("expected value at line 1 column 1");
    }

    std::vector<std::set<std::string>> open_objects;
    auto watch_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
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
