/*
 * Tests the character file in a temporary folder: save_characters writes a two-space indented JSON
 * array whose records hold the fields in a fixed order, with the cipher text under the key
 * "passwordHash", and get_characters reads it back. A missing file reads as an empty list without
 * being created, and any record that does not fit empties the whole list while the file stays as
 * it was. describe prints all five fields of each character so lists can be compared as text.
 */
#include "store/characters_file.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"

namespace velmor::store {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

std::string describe(const std::vector<Character>& characters) {
    std::string text = "[";
    for (const auto& c : characters) {
        if (text.size() > 1) text += ", ";
        text += c.id + "/" + c.username + "/" + c.passwordCipherText + "/" + (c.quickLaunch ? "quick" : "-") + "/" +
                c.createdAt;
    }
    return text + "]";
}

// The cipher text is built from the id so every character's differs.
Character character(std::string id, std::string username) {
    return {id, username, "U2FsdGVkX1+" + id, false, "2024-05-01T10:00:00.000Z"};
}

class CharactersFileTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
    std::filesystem::path file = characters_file_path(folder.path());
};

TEST_F(CharactersFileTest, MissingFileReadsAsAnEmptyListAndIsNotCreated) {
    EXPECT_TRUE(get_characters(folder.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(CharactersFileTest, EmptyListIsWrittenAsTwoBrackets) {
    ASSERT_TRUE(save_characters(folder.path(), {}));
    EXPECT_EQ(read_bytes(file), "[]");
    EXPECT_TRUE(get_characters(folder.path()).empty());
}

TEST_F(CharactersFileTest, SavedFileHoldsTheExactBytesAndReadsBackUnchanged) {
    const std::vector<Character> characters = {
        {"1714557600000", "J\xC3\xB6r\xC3\xB0 \"the\" \\ \xC3\x9Cnl\xC3\xBC \xF0\x9F\x90\x89", "U2TxmZEoX8+k/h==", true,
         "2024-05-01T10:00:00.000Z"},
        {"", "tab\there\nlf\rcr\bbs\fff\x01\x1f\x7f/", "", false, ""},
    };
    const std::string expected =
        "[\n"
        "  {\n"
        "    \"id\": \"1714557600000\",\n"
        "    \"username\": \"J\xC3\xB6r\xC3\xB0 \\\"the\\\" \\\\ \xC3\x9Cnl\xC3\xBC \xF0\x9F\x90\x89\",\n"
        "    \"passwordHash\": \"U2TxmZEoX8+k/h==\",\n"
        "    \"quickLaunch\": true,\n"
        "    \"createdAt\": \"2024-05-01T10:00:00.000Z\"\n"
        "  },\n"
        "  {\n"
        "    \"id\": \"\",\n"
        "    \"username\": \"tab\\there\\nlf\\rcr\\bbs\\fff\\u0001\\u001f\x7f/\",\n"
        "    \"passwordHash\": \"\",\n"
        "    \"quickLaunch\": false,\n"
        "    \"createdAt\": \"\"\n"
        "  }\n"
        "]";
    ASSERT_TRUE(save_characters(folder.path(), characters));
    EXPECT_EQ(read_bytes(file), expected);
    EXPECT_EQ(describe(get_characters(folder.path())), describe(characters));
}

TEST_F(CharactersFileTest, ElevenCharactersAreStoredWholeInTheirOrder) {
    std::vector<Character> characters;
    // Ids run from 11 down to 1, so reading back in the saved order shows the list is not sorted
    // by id.
    for (int i = 11; i > 0; --i) characters.push_back(character(std::to_string(i), "player" + std::to_string(i)));
    ASSERT_TRUE(save_characters(folder.path(), characters));
    EXPECT_EQ(describe(get_characters(folder.path())), describe(characters));
}

TEST_F(CharactersFileTest, OneBadRecordEmptiesTheWholeList) {
    const std::string good =
        R"({"id": "1", "username": "a", "passwordHash": "p", "quickLaunch": true, "createdAt": "t"})";
    // The good record followed by a second one built from `fields`.
    auto after_good = [&](const std::string& fields) { return "[" + good + ", {" + fields + "}]"; };
    struct Case {
        std::string contents;
        const char* expected;
    };
    // Accepted: whitespace around the array, a record as an array of the five values in field
    // order, and unknown keys. Rejected: a missing field, a wrong type, null, a repeated key, a
    // four-value array, a bare number, a top-level object, trailing text, leading bytes before
    // '[', a cut-off array and an empty file.
    const Case cases[] = {
        {"[" + good + "]", "[1/a/p/quick/t]"},
        {" \n[" + good + R"(, ["2", "b", "q", false, "u"]])" + "\r\n", "[1/a/p/quick/t, 2/b/q/-/u]"},
        {after_good(R"("note": {"x": null}, "id": "2", "username": "b", "passwordHash": "q", "quickLaunch": false,)"
                    R"( "createdAt": "u")"),
         "[1/a/p/quick/t, 2/b/q/-/u]"},
        {after_good(R"("id": "2", "username": "b", "passwordHash": "q", "quickLaunch": false)"), "[]"},
        {after_good(R"("id": 2, "username": "b", "passwordHash": "q", "quickLaunch": false, "createdAt": "u")"), "[]"},
        {after_good(R"("id": "2", "username": "b", "passwordHash": "q", "quickLaunch": "false", "createdAt": "u")"),
         "[]"},
        {after_good(R"("id": "2", "username": null, "passwordHash": "q", "quickLaunch": false, "createdAt": "u")"),
         "[]"},
        {after_good(R"("id": "2", "id": "3", "username": "b", "passwordHash": "q", "quickLaunch": false,)"
                    R"( "createdAt": "u")"),
         "[]"},
        {"[" + good + R"(, ["2", "b", "q", false]])", "[]"},
        {"[" + good + ", 7]", "[]"},
        {good, "[]"},
        {"[" + good + "] x", "[]"},
        {"\xEF\xBB\xBF[" + good + "]", "[]"},
        {"[" + good, "[]"},
        {"", "[]"},
    };
    for (const auto& c : cases) {
        write_bytes(file, c.contents);
        EXPECT_EQ(describe(get_characters(folder.path())), c.expected) << "file: " << c.contents;
        // Reading never rewrites or repairs the file.
        EXPECT_EQ(read_bytes(file), c.contents) << "reading changed the file: " << c.contents;
    }
}

}  // namespace
}  // namespace velmor::store
