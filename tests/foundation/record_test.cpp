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
        {R"({"enabled": true, "items": [{"name": "a", "size": "1"}]})",
         "invalid type: string \"1\", expected u64"},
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
    EXPECT_EQ(record::to_json(sample).dump(),
              R"({"enabled":true,"note":null,"link":"https://x","items":[],"level":5})");
    EXPECT_EQ(record::to_pretty_text(record::to_json(std::vector<Inner>{})), "[]");
}

}  // namespace
}  // namespace velmor
