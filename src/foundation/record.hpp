#pragma once

// Reading and writing of the launcher's JSON records.
//
// A record type describes its fields once, in a `record::Schema` specialisation;
// the same description drives reading (object or array form, strict types,
// unknown keys skipped, missing required fields refused) and writing (fields in
// declaration order). Duplicate keys are caught while parsing text, because a
// parsed JSON value can no longer show them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmor {

// Object members keep the order in which they were inserted or parsed.
using Json = nlohmann::ordered_json;

}  // namespace velmor

namespace velmor::record {

// How a field behaves when its key is missing.
enum class Presence {
    Required,   // missing key: the record does not read
    Optional,   // std::optional member; missing key or null: absent
    Defaulted,  // missing key: the record's default value; may also be left off the end of the array form
};

// How an absent optional field is written.
enum class WhenAbsent { WriteNull, Omit };

template <class Record, class Member>
struct Field {
    std::string_view name;
    Member Record::*member;
    Presence presence = Presence::Required;
    WhenAbsent when_absent = WhenAbsent::WriteNull;
};

template <class Record, class Member>
constexpr Field<Record, Member> field(std::string_view name, Member Record::*member,
                                      Presence presence = Presence::Required,
                                      WhenAbsent when_absent = WhenAbsent::WriteNull) {
    return {name, member, presence, when_absent};
}

// Specialise with `static constexpr std::string_view name` and
// `static constexpr auto fields = std::tuple{field(...), ...}`.
template <class Record>
struct Schema;

template <class T>
concept IsRecord = requires {
    Schema<T>::name;
    Schema<T>::fields;
};

template <class T>
using ReadResult = std::expected<T, std::string>;

// The deepest nesting of arrays and objects that parsing accepts. Deeper input
// is refused while it is read, before any step that walks a value recursively
// (copying, comparing, printing) could exhaust the stack.
inline constexpr int max_json_depth = 512;

// What parsing does with an escaped UTF-16 surrogate that is not part of a pair
// (such as "\ud83d" alone, which JSON.stringify writes for a string cut inside
// an emoji).
enum class LoneSurrogates {
    Refuse,   // an error, as in a file the launcher wrote itself
    Replace,  // read as U+FFFD, as browsers read it
};

// Parses exactly one JSON value: white space may surround it, nothing else.
// A byte-order mark, invalid UTF-8, a key repeated in one object and nesting
// deeper than `max_json_depth` are errors.
[[nodiscard]] ReadResult<Json> parse_strict(std::string_view text,
                                            LoneSurrogates lone_surrogates = LoneSurrogates::Refuse);

// Two blanks per level, line feeds only, no final line break; non-ASCII kept as UTF-8.
[[nodiscard]] std::string to_pretty_text(const Json& value);

namespace detail {

[[nodiscard]] std::string describe(const Json& value);
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
std::string expected_name() {
    if constexpr (std::is_same_v<T, bool>) {
        return "a boolean";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return "u8";
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return "u64";
    } else if constexpr (IsVector<T>::value) {
        return "a sequence";
    } else if constexpr (IsRecord<T>) {
        return "struct " + std::string(Schema<T>::name);
    } else {
        return "a JSON value";
    }
}

template <class T>
ReadResult<T> read_value(const Json& value);

template <class T>
ReadResult<T> read_unsigned(const Json& value) {
    // Integers only: 5.0 and 1e6 are floating point however they compare.
    if (!value.is_number_integer()) return std::unexpected(invalid_type(value, expected_name<T>()));
    bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    if (negative || value.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
        return std::unexpected("invalid value: " + describe(value) + ", expected " + expected_name<T>());
    }
    return static_cast<T>(value.get<std::uint64_t>());
}

template <class Record, std::size_t... I>
ReadResult<Record> read_record_object(const Json& object, std::index_sequence<I...>) {
    constexpr auto& fields = Schema<Record>::fields;
    Record record{};
    std::array<bool, sizeof...(I)> seen{};
    std::string error;

    auto read_field = [&](auto const& field, bool& field_seen, const std::string& key, const Json& value) {
        if (!error.empty() || key != field.name) return;
        field_seen = true;
        using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
        auto read = read_value<Member>(value);
        if (read) {
            record.*(field.member) = std::move(*read);
        } else {
            error = std::move(read.error());
        }
    };
    for (const auto& [key, value] : object.items()) {
        (read_field(std::get<I>(fields), seen[I], key, value), ...);
        if (!error.empty()) return std::unexpected(error);
    }

    auto check_missing = [&](auto const& field, bool field_seen) {
        if (!error.empty() || field_seen || field.presence != Presence::Required) return;
        error = "missing field `" + std::string(field.name) + "`";
    };
    (check_missing(std::get<I>(fields), seen[I]), ...);
    if (!error.empty()) return std::unexpected(error);
    return record;
}

template <class Record, std::size_t... I>
ReadResult<Record> read_record_array(const Json& array, std::index_sequence<I...>) {
    constexpr auto& fields = Schema<Record>::fields;
    constexpr std::size_t field_count = sizeof...(I);

    // Only trailing defaulted fields may be left off the end.
    std::size_t minimum = field_count;
    bool trailing = true;
    std::array<Presence, field_count> presences{std::get<I>(fields).presence...};
    for (std::size_t i = field_count; i-- > 0;) {
        trailing = trailing && presences[i] == Presence::Defaulted;
        if (trailing) minimum = i;
    }
    if (array.size() < minimum || array.size() > field_count) {
        return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected " +
                               expected_name<Record>() + " with " + std::to_string(field_count) + " elements");
    }

    Record record{};
    std::string error;
    auto read_field = [&](auto const& field, std::size_t index) {
        if (!error.empty() || index >= array.size()) return;
        using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
        auto read = read_value<Member>(array[index]);
        if (read) {
            record.*(field.member) = std::move(*read);
        } else {
            error = std::move(read.error());
        }
    };
    (read_field(std::get<I>(fields), I), ...);
    if (!error.empty()) return std::unexpected(error);
    return record;
}

template <class T>
ReadResult<T> read_value(const Json& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return std::unexpected(invalid_type(value, expected_name<T>()));
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return std::unexpected(invalid_type(value, expected_name<T>()));
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint64_t>) {
        return read_unsigned<T>(value);
    } else if constexpr (IsOptional<T>::value) {
        if (value.is_null()) return T{};
        auto inner = read_value<typename T::value_type>(value);
        if (!inner) return std::unexpected(inner.error());
        return T{std::move(*inner)};
    } else if constexpr (IsVector<T>::value) {
        if (!value.is_array()) return std::unexpected(invalid_type(value, expected_name<T>()));
        T items;
        items.reserve(value.size());
        for (const auto& element : value) {
            auto item = read_value<typename T::value_type>(element);
            if (!item) return std::unexpected(item.error());
            items.push_back(std::move(*item));
        }
        return items;
    } else {
        static_assert(IsRecord<T>, "no reader for this type");
        constexpr auto indices = std::make_index_sequence<std::tuple_size_v<decltype(Schema<T>::fields)>>();
        if (value.is_object()) return read_record_object<T>(value, indices);
        if (value.is_array()) return read_record_array<T>(value, indices);
        return std::unexpected(invalid_type(value, expected_name<T>()));
    }
}

template <class T>
Json write_value(const T& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint64_t>) {
        return static_cast<std::uint64_t>(value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? write_value(*value) : Json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(write_value(element));
        return array;
    } else {
        static_assert(IsRecord<T>, "no writer for this type");
        Json object = Json::object();
        std::apply(
            [&](auto const&... fields) {
                auto write_field = [&](auto const& field) {
                    const auto& member = value.*(field.member);
                    if constexpr (IsOptional<std::remove_cvref_t<decltype(member)>>::value) {
                        if (!member && field.when_absent == WhenAbsent::Omit) return;
                    }
                    object[std::string(field.name)] = write_value(member);
                };
                (write_field(fields), ...);
            },
            Schema<T>::fields);
        return object;
    }
}

}  // namespace detail

// Reads a record (or a list of records, or a plain value) from a parsed JSON value.
template <class T>
[[nodiscard]] ReadResult<T> from_json(const Json& value) {
    return detail::read_value<T>(value);
}

// Parses text strictly, then reads it as a record.
template <class T>
[[nodiscard]] ReadResult<T> from_text(std::string_view text) {
    auto parsed = parse_strict(text);
    if (!parsed) return std::unexpected(parsed.error());
    return from_json<T>(*parsed);
}

// Writes a record (or list, or plain value) with its fields in declaration order.
template <class T>
[[nodiscard]] Json to_json(const T& value) {
    return detail::write_value(value);
}

}  // namespace velmor::record
