/*
 * Tests the settings file in a temporary folder: get_config reads closeOnLaunch, autoUpdate and
 * closeDelay, and a missing file or any fault in the contents gives the whole default {false,
 * true, 5}. save_config writes exactly the three fields as five indented lines, dropping any other
 * keys found before. describe prints the three values in that order for comparison.
 */
#include "store/config_file.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"

namespace velmor::store {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

std::string describe(const Config& config) {
    return std::string("{") + (config.closeOnLaunch ? "true" : "false") + ", " +
           (config.autoUpdate ? "true" : "false") + ", " + std::to_string(config.closeDelay) + "}";
}

class ConfigFileTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
    std::filesystem::path file = config_file_path(folder.path());
};

TEST_F(ConfigFileTest, MissingFileReadsAsTheDefaultAndIsNotCreated) {
    EXPECT_EQ(describe(get_config(folder.path())), "{false, true, 5}");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ConfigFileTest, FileContentsReadAsTheirRecordOrAsTheWholeDefault) {
    struct Case {
        const char* contents;
        const char* expected;
    };
    // Accepted forms: an object with both flags and an optional whole-number closeDelay from 0 to
    // 255, ignoring other keys and surrounding whitespace, or an array of two or three values in
    // field order. 5.0 and 5e0 are refused even though they equal 5.
    const Case cases[] = {
        {R"({"closeOnLaunch": true, "autoUpdate": false})", "{true, false, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": false, "closeDelay": 15})", "{true, false, 15}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 0})", "{true, true, 0}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 255})", "{true, true, 255}"},
        {R"({"theme": {"dark": [1, 2]}, "closeOnLaunch": true, "autoUpdate": true})", "{true, true, 5}"},
        {"\r\n\t {\"closeOnLaunch\": true, \"autoUpdate\": true} \n", "{true, true, 5}"},
        {"[true, false, 7]", "{true, false, 7}"},
        {"[true, false]", "{true, false, 5}"},
        // Anything wrong gives the whole default, even the fields that were fine.
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 300})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": -1})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 5.0})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": 5e0})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": "5"})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": true, "closeDelay": null})", "{false, true, 5}"},
        {R"({"closeOnLaunch": "true", "autoUpdate": true})", "{false, true, 5}"},
        {R"({"closeOnLaunch": 1, "autoUpdate": true})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": false, "closeOnLaunch": true})", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": false} x)", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": false}{})", "{false, true, 5}"},
        {"\xEF\xBB\xBF{\"closeOnLaunch\": true, \"autoUpdate\": false}", "{false, true, 5}"},
        {"{\"closeOnLaunch\": true, \"autoUpdate\": false, \"theme\": \"\xC3\x28\"}", "{false, true, 5}"},
        {R"({"closeOnLaunch": true, "autoUpdate": false)", "{false, true, 5}"},
        {"[true]", "{false, true, 5}"},
        {"[true, false, 7, 1]", "{false, true, 5}"},
        {"true", "{false, true, 5}"},
        {"", "{false, true, 5}"},
    };
    for (const auto& c : cases) {
        write_bytes(file, c.contents);
        EXPECT_EQ(describe(get_config(folder.path())), c.expected) << "file: " << c.contents;
        // Reading leaves the file as written, so a bad file is never replaced by the default.
        EXPECT_EQ(read_bytes(file), c.contents) << "reading changed the file: " << c.contents;
    }
}

TEST_F(ConfigFileTest, SavedFileHoldsExactlyTheFiveLines) {
    struct Case {
        Config config;
        const char* bytes;
    };
    const Case cases[] = {
        {Config{}, "{\n  \"closeOnLaunch\": false,\n  \"autoUpdate\": true,\n  \"closeDelay\": 5\n}"},
        {Config{true, true, 2}, "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": true,\n  \"closeDelay\": 2\n}"},
        {Config{true, false, 255}, "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": false,\n  \"closeDelay\": 255\n}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(save_config(folder.path(), c.config)) << describe(c.config);
        EXPECT_EQ(read_bytes(file), c.bytes) << describe(c.config);
        EXPECT_EQ(describe(get_config(folder.path())), describe(c.config));
    }
}

TEST_F(ConfigFileTest, SavingOverAFileWithExtraKeysKeepsOnlyTheThreeFields) {
    write_bytes(file, R"({"theme": "dark", "closeOnLaunch": true, "autoUpdate": true, "closeDelay": 9})");
    // Reading the file and saving the result drops "theme" and keeps the three values.
    ASSERT_TRUE(save_config(folder.path(), get_config(folder.path())));
    EXPECT_EQ(read_bytes(file), "{\n  \"closeOnLaunch\": true,\n  \"autoUpdate\": true,\n  \"closeDelay\": 9\n}");
    // A single entry in the folder shows saving leaves no extra file beside the settings file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace velmor::store
