/*
 * Tests reading typed records from JSON text with the Sample and Inner schemas, including their
 * exact error messages, and the strict parser's limits: text after the value, NUL bytes, nesting
 * depth and lone surrogate escapes. It also checks defaults for absent fields and the compact and
 * pretty writers.
 */
#include "foundation/record.hpp"

#include <gtest/gtest.h>

#include "foundation/test_records.hpp"

namespace velmor {
namespace {

using testing::Inner;
using testing::Sample;

struct ReadCase {
    const char* text;
    const char* error;  // empty when the text must read
};

// A record reads from an object, whose fields may come in any order and whose unknown keys are
// skipped but still checked for duplicates, or from an array of the fields by position, where four
// or five elements read and three or six do not. Integer fields refuse out-of-range values, any
// number with a point or exponent, strings and null; a leading byte order mark is not taken as
// white space.
TEST(RecordReading, AcceptsAndRefusesByTheRecordRules) {
    const ReadCase cases[] = {
        {R"({"enabled": true, "items": []})", ""},
        {R"(  {"items": [], "enabled": false}  )", ""},
        {R"({"enabled": true, "items": [], "unknown": {"deep": [1, {"x": null}]}})", ""},
        {R"({"enabled": true, "items": [], "level": 255})", ""},
        {R"({"enabled": true, "items": [{"name": "a", "size": 18446744073709551615}]})", ""},
        {R"([true, null, null, []])", ""},
        {R"([true, "n", "l", [["a", 0]], 7])", ""},
        {R"({"enabled": true})", "missing field `items`"},
        {R"({"enabled": true, "enabled": false, "items": []})", "duplicate field `enabled`"},
        {R"({"enabled": true, "items": [], "x": {"a": 1, "a": 2}})", "duplicate field `a`"},
        {R"({"enabled": "true", "items": []})", "invalid type: string \"true\", expected a boolean"},
        {R"({"enabled": 1, "items": []})", "invalid type: integer `1`, expected a boolean"},
        {R"({"enabled": true, "items": [], "note": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"enabled": true, "items": [], "level": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"enabled": true, "items": [], "level": -1})", "invalid value: integer `-1`, expected u8"},
        {R"({"enabled": true, "items": [], "level": 5.0})", "invalid type: floating point `5.0`, expected u8"},
        {R"({"enabled": true, "items": [], "level": null})", "invalid type: null, expected u8"},
        {R"({"enabled": true, "items": [{"name": "a", "size": 1e6}]})",
         "invalid type: floating point `1000000.0`, expected u64"},
        {R"({"enabled": true, "items": [{"name": "a", "size": "1"}]})", "invalid type: string \"1\", expected u64"},
        {R"({"enabled": true, "items": [{"name": "a"}]})", "missing field `size`"},
        {R"({"enabled": true, "items": {}})", "invalid type: map, expected a sequence"},
        {R"("text")", "invalid type: string \"text\", expected struct Sample"},
        {R"([true, null, null])", "invalid length 3, expected struct Sample with 5 elements"},
        {R"([true, null, null, [], 1, 2])", "invalid length 6, expected struct Sample with 5 elements"},
        {"\xEF\xBB\xBF{\"enabled\": true, \"items\": []}", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = record::from_text<Sample>(c.text);
        if (*c.error == '\0') {
            EXPECT_TRUE(read.has_value()) << c.text << " -> " << (read ? "" : read.error());
        } else {
            ASSERT_FALSE(read.has_value()) << c.text;
            EXPECT_EQ(read.error(), c.error) << c.text;
        }
    }
}

// The fourth text fails only on a byte that is not valid UTF-8 inside a string, and the empty text
// has no value. Spaces, tabs, carriage returns and newlines around the value are allowed.
TEST(RecordReading, RefusesAnythingButWhiteSpaceAfterTheValue) {
    const char* texts[] = {
        "{\"enabled\": true, \"items\": []} x",
        "{\"enabled\": true, \"items\": []}{}",
        "{\"enabled\": true, \"items\": []}\n\"second\"",
        "{\"enabled\": true, \"items\": [\"\xff\"]}",
        "",
    };
    for (const char* text : texts) {
        auto read = record::from_text<Sample>(text);
        EXPECT_FALSE(read.has_value()) << text;
    }
    EXPECT_TRUE(record::from_text<Sample>(" \t\r\n{\"enabled\": true, \"items\": []} \t\r\n"));
}

TEST(RecordReading, RefusesANulByteWhereverItStands) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"{\"enabled\": true, \"items\": []}\0"s, "unexpected NUL byte at line 1 column 31"},
        {"{\"enabled\": true, \"items\": []}\0garbage"s, "unexpected NUL byte at line 1 column 31"},
        {"{\n  \"enabled\": true,\n  \"items\": [],\n  \"note\": \"a\0b\"\n}"s,
         "unexpected NUL byte at line 4 column 13"},
        {"\0"s, "unexpected NUL byte at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = record::from_text<Sample>(c.text);
        ASSERT_FALSE(read.has_value()) << c.error;
        EXPECT_EQ(read.error(), c.error);
    }
}

// nested(2, "[", "]") gives "[[]]"; inner goes between the opening and closing runs.
std::string nested(std::size_t levels, std::string_view open, std::string_view close, std::string_view inner = "") {
    std::string text;
    text.reserve(levels * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

// 512 levels are allowed and 513 refused; the inner {} is a level of its own, so 511 wrappers
// around it make 512. The unclosed case fails on depth rather than on the missing closers.
TEST(JsonParsing, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
    const std::string too_deep = "nested deeper than 512 levels";
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty when the text must parse
    };
    const Case cases[] = {
        {"512 arrays", nested(512, "[", "]"), ""},
        {"513 arrays", nested(513, "[", "]"), too_deep},
        {"512 objects", nested(511, R"({"a":)", "}", "{}"), ""},
        {"513 objects", nested(512, R"({"a":)", "}", "{}"), too_deep},
        {"half a million arrays", nested(500'000, "[", "]"), too_deep},
        {"half a million objects", nested(500'000, R"({"a":)", "}", "{}"), too_deep},
        {"half a million unclosed arrays", std::string(500'000, '['), too_deep},
    };
    for (const auto& c : cases) {
        auto parsed = record::parse_strict(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(parsed.has_value()) << c.name << ": " << (parsed ? "" : parsed.error());
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.name;
            EXPECT_EQ(parsed.error(), c.error) << c.name;
        }
    }
    // A record whose unknown key holds the deep value is refused the same way.
    auto read = record::from_text<Sample>(R"({"enabled": true, "items": [], "x": )" + nested(500'000, "[", "]") + "}");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), too_deep);
}

// With Replace, an escape for half a surrogate pair without its partner becomes the replacement
// character. A proper pair, in either letter case, becomes one four-byte character, and a high
// half followed by a full pair replaces only the first. After an escaped backslash the u is plain
// text.
TEST(JsonParsing, ReadsLoneSurrogateEscapesAsReplacementCharactersWhenAsked) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {R"("cut \ud83d")", "cut " + replacement},
        {R"("\ude00 low alone")", replacement + " low alone"},
        {R"("pair \ud83d\ude00 kept")", "pair \xF0\x9F\x98\x80 kept"},
        {R"("\uD83D\uDE00 upper case")", "\xF0\x9F\x98\x80 upper case"},
        {R"("\ud83d\ud83d\ude00")", replacement + "\xF0\x9F\x98\x80"},
        {R"("\ud83d\n")", replacement + "\n"},
        {R"("\\ud83d is text")", "\\ud83d is text"},
        {R"("\\\ud83d")", "\\" + replacement},
        {R"("\u00e9 \u0041")", "\xC3\xA9 A"},
    };
    for (const auto& c : cases) {
        auto parsed = record::parse_strict(c.text, record::LoneSurrogates::Replace);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->get<std::string>(), c.expected) << c.text;
    }

    auto key = record::parse_strict(R"({"\ud800": 1})", record::LoneSurrogates::Replace);
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_TRUE(key->contains(replacement));
    // Files the launcher wrote itself never hold one: there it stays an error.
    EXPECT_FALSE(record::parse_strict(R"("cut \ud83d")").has_value());
    // Replace changes only escapes: an unterminated string is still refused.
    EXPECT_FALSE(record::parse_strict(R"("\ud83d)", record::LoneSurrogates::Replace).has_value());
}

// level keeps its default of 5 when absent, note given as null and link left out both read as
// empty, and the item reads from the array form.
TEST(RecordReading, FillsAbsentFieldsAndKeepsDefaults) {
    auto read = record::from_text<Sample>(R"({"items": [["x", 3]], "note": null, "enabled": true})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->enabled);
    EXPECT_FALSE(read->note);
    EXPECT_FALSE(read->link);
    EXPECT_EQ(read->level, 5);
    ASSERT_EQ(read->items.size(), 1u);
    EXPECT_EQ(read->items[0].name, "x");
    EXPECT_EQ(read->items[0].size, 3u);
}

// Pretty text indents two spaces per level and keeps schema order. An empty note is written as
// null while an empty link is left out. Quotes, backslashes, tabs and control characters are
// escaped, non-ASCII letters pass through, and the largest u64 is written exactly.
TEST(RecordWriting, WritesFieldsInRecordOrderInThePrettyForm) {
    Sample sample;
    sample.enabled = true;
    sample.items = {{"ünïcode \"q\" \\ \t\x01", 18446744073709551615ull}};
    EXPECT_EQ(record::to_pretty_text(record::to_json(sample)),
              "{\n"
              "  \"enabled\": true,\n"
              "  \"note\": null,\n"
              "  \"items\": [\n"
              "    {\n"
              "      \"name\": \"ünïcode \\\"q\\\" \\\\ \\t\\u0001\",\n"
              "      \"size\": 18446744073709551615\n"
              "    }\n"
              "  ],\n"
              "  \"level\": 5\n"
              "}");

    sample.link = "https://x";
    sample.items.clear();
    // The compact form has no spaces, and link appears once it holds a value.
    EXPECT_EQ(record::to_json(sample).dump(),
              R"({"enabled":true,"note":null,"link":"https://x","items":[],"level":5})");
    // An empty list prints as [] with no line breaks.
    EXPECT_EQ(record::to_pretty_text(record::to_json(std::vector<Inner>{})), "[]");
}

}  // namespace
}  // namespace velmor
