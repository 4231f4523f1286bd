/*
 * Checks how update records are read from JSON text and written back. It covers Manifest and
 * UpdateInfo in object and array forms with the reader's exact error texts, the two-space layout
 * of a local manifest, and the file holding the highest accepted release serial with its optional
 * digest. Each text is read through record::from_text and written again with
 * record::to_json(...).dump(), so one expected string checks both reader and writer.
 */
#include "update/records.hpp"

#include <gtest/gtest.h>

#include "support/file_test_support.hpp"
#include "update/release_serial.hpp"

namespace velmor::update {
namespace {

// Only the four fields a file entry must have; url and changelog are left out so that cases can
// add them.
const std::string entry_fields = R"("os": "standalone", "version": "2.3.0", "size": 31500000, "hash": "ab")";

// Wraps one file entry in the smallest manifest that reads: latest with standalone, and a
// one-entry files array.
std::string manifest_with_entry(const std::string& entry) {
    return R"({"latest": {"standalone": "2.3.0"}, "files": [{)" + entry + "}]}";
}

// Folds both outcomes into one string. The "error: " prefix keeps a reader's message from being
// mistaken for written JSON.
template <class Record>
std::string read_back(const std::string& text) {
    auto read = record::from_text<Record>(text);
    return read ? record::to_json(*read).dump() : "error: " + read.error();
}

struct ReadCase {
    const char* name;
    std::string text;
    std::string written;  // the record as read, written again; or "error: " + the reader's text
};

TEST(ManifestRecords, ReadAndWriteByTheRecordRules) {
    // An entry without url is written with no url key, but its changelog is written as null, as
    // the cases below expect.
    const std::string entry_written =
        R"({"os":"standalone","version":"2.3.0","size":31500000,"hash":"ab","changelog":null})";
    // The expected texts show the writer's rules. latest always writes its four platforms, nulls
    // included. The largest size read, 18446744073709551615, is 2^64 - 1. In array form, fields go
    // by position: latest as standalone, windows, macos, linux, and an entry as os, version, url,
    // size, hash, changelog. 1e6 counts as floating point even though it is whole. Text after the
    // manifest, whether another value or a stray character, is refused with the parser's position.
    const ReadCase cases[] = {
        {"keys that name no field are skipped at every level",
         R"({"extra": [1, {"x": 2}], "latest": {"standalone": "2.3.0", "beta": "3"},
             "files": [{)" +
             entry_fields + R"(, "mirror": null}]})",
         R"({"latest":{"standalone":"2.3.0","windows":null,"macos":null,"linux":null},"files":[)" + entry_written +
             "]}"},
        {"a null url and a missing changelog are absent: no url key, changelog null",
         manifest_with_entry(entry_fields + R"(, "url": null)"),
         R"({"latest":{"standalone":"2.3.0","windows":null,"macos":null,"linux":null},"files":[)" + entry_written +
             "]}"},
        {"a present url and changelog are kept",
         R"({"latest": {"standalone": "2", "windows": "1"}, "files": [{"os": "w", "version": "1", "url": "u",
             "size": 0, "hash": "h", "changelog": "Combat fixes"}]})",
         R"({"latest":{"standalone":"2","windows":"1","macos":null,"linux":null},"files":[{"os":"w","version":"1","url":"u","size":0,"hash":"h","changelog":"Combat fixes"}]})"},
        {"the largest size reads",
         manifest_with_entry(R"("os": "s", "version": "1", "size": 18446744073709551615, "hash": "h")"),
         R"({"latest":{"standalone":"2.3.0","windows":null,"macos":null,"linux":null},"files":[{"os":"s","version":"1","size":18446744073709551615,"hash":"h","changelog":null}]})"},
        {"records in array form", R"([["2.3.0", null, null, null], [["s", "1", null, 7, "h", null]]])",
         R"({"latest":{"standalone":"2.3.0","windows":null,"macos":null,"linux":null},"files":[{"os":"s","version":"1","size":7,"hash":"h","changelog":null}]})"},
        {"latest without standalone", R"({"latest": {"windows": "1"}, "files": []})",
         "error: missing field `standalone`"},
        {"file entry without hash", manifest_with_entry(R"("os": "standalone", "version": "2.3.0", "size": 1)"),
         "error: missing field `hash`"},
        {"file entry without size", manifest_with_entry(R"("os": "standalone", "version": "2.3.0", "hash": "ab")"),
         "error: missing field `size`"},
        {"negative size", manifest_with_entry(R"("os": "s", "version": "1", "size": -1, "hash": "h")"),
         "error: invalid value: integer `-1`, expected u64"},
        {"fractional size", manifest_with_entry(R"("os": "s", "version": "1", "size": 1.5, "hash": "h")"),
         "error: invalid type: floating point `1.5`, expected u64"},
        {"size written with an exponent", manifest_with_entry(R"("os": "s", "version": "1", "size": 1e6, "hash": "h")"),
         "error: invalid type: floating point `1000000.0`, expected u64"},
        {"size given as text", manifest_with_entry(R"("os": "s", "version": "1", "size": "5", "hash": "h")"),
         "error: invalid type: string \"5\", expected u64"},
        {"standalone given twice", R"({"latest": {"standalone": "1", "standalone": "2"}, "files": []})",
         "error: duplicate field `standalone`"},
        {"a second value after the manifest", R"({"latest": {"standalone": "1"}, "files": []} {})",
         "error: parse error at line 1, column 46: syntax error while parsing value - unexpected '{'; expected end of "
         "input"},
        {"a stray character after the manifest", R"({"latest": {"standalone": "1"}, "files": []}x)",
         "error: parse error at line 1, column 45: syntax error while parsing value - invalid literal; last read: "
         "'\"files\": []}x'; expected end of input"},
    };
    // Each failure prints the case name, since all cases share one test.
    for (const auto& c : cases) EXPECT_EQ(read_back<Manifest>(c.text), c.written) << c.name;
}

// The array form needs all three values, while the object form reads a missing file as null.
// Written keys follow the record's field order, not the input's: the last case gives version first
// but gets updateAvailable first.
TEST(UpdateInfoRecord, ReadsObjectAndArrayForms) {
    const ReadCase cases[] = {
        {"array of three values", R"([true, "2.3.0", null])",
         R"({"updateAvailable":true,"version":"2.3.0","file":null})"},
        {"array of two values", R"([true, "2.3.0"])",
         "error: invalid length 2, expected struct UpdateInfo with 3 elements"},
        {"object without file", R"({"updateAvailable": false, "version": "1"})",
         R"({"updateAvailable":false,"version":"1","file":null})"},
        {"object without version", R"({"updateAvailable": false, "file": null})", "error: missing field `version`"},
        {"updateAvailable given as text", R"({"updateAvailable": "true", "version": "1"})",
         "error: invalid type: string \"true\", expected a boolean"},
        {"object with a file",
         R"({"version": "2.3.0", "updateAvailable": true, "file": {"os": "standalone", "version": "2.3.0-b",
             "size": 3, "hash": "h", "url": "u"}})",
         R"({"updateAvailable":true,"version":"2.3.0","file":{"os":"standalone","version":"2.3.0-b","url":"u","size":3,"hash":"h","changelog":null}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_back<UpdateInfo>(c.text), c.written) << c.name;
}

// Writes a manifest with every field set and checks the exact pretty text. It uses a two-space
// indent, writes null fields, escapes quotes, and writes non-ASCII letters as they are rather than
// as escapes.
TEST(ManifestRecords, LocalManifestIsWrittenInTheTwoSpaceLayout) {
    Manifest manifest;
    manifest.latest.standalone = "2.3.0";
    manifest.files.push_back(FileEntry{.os = "standalone",
                                       .version = "2.3.0",
                                       .url = "https://example.invalid/c.jar",
                                       .size = 31500000,
                                       .hash = std::string(64, 'a'),
                                       .changelog = "Combat fixes \"and\" Ünïcode"});
    EXPECT_EQ(record::to_pretty_text(record::to_json(manifest)),
              "{\n"
              "  \"latest\": {\n"
              "    \"standalone\": \"2.3.0\",\n"
              "    \"windows\": null,\n"
              "    \"macos\": null,\n"
              "    \"linux\": null\n"
              "  },\n"
              "  \"files\": [\n"
              "    {\n"
              "      \"os\": \"standalone\",\n"
              "      \"version\": \"2.3.0\",\n"
              "      \"url\": \"https://example.invalid/c.jar\",\n"
              "      \"size\": 31500000,\n"
              "      \"hash\": \"" +
                  std::string(64, 'a') +
                  "\",\n"
                  "      \"changelog\": \"Combat fixes \\\"and\\\" Ünïcode\"\n"
                  "    }\n"
                  "  ]\n"
                  "}");
}

// The record of the highest serial accepted: an earlier launcher wrote the
// serial alone, this one adds the manifest's digest after a blank.
TEST(AcceptedReleaseRecord, ReadsBothFormsAndKeepsTheSerialOfADamagedDigest) {
    // 64 lowercase hex characters, the only digest form that is kept.
    const std::string digest(64, 'c');
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t serial;
        std::optional<std::string> digest;
    };
    // An upper-case or 63-character digest is dropped while the serial 7 is kept. Text whose
    // leading part is not a whole number, such as "seven" or "7x", and empty text read as serial 0
    // with no digest.
    const Case cases[] = {
        {"the serial alone", "7", 7, std::nullopt},
        {"the serial and the digest", "7 " + digest, 7, digest},
        {"a digest in upper case", "7 " + std::string(64, 'C'), 7, std::nullopt},
        {"a digest cut short", "7 " + digest.substr(1), 7, std::nullopt},
        {"no number", "seven", 0, std::nullopt},
        {"a number run into letters", "7x", 0, std::nullopt},
        {"nothing", "", 0, std::nullopt},
    };
    // One folder serves every case; each case overwrites release-serial before reading it.
    testing::TemporaryFolder folder("accepted-release");
    for (const auto& c : cases) {
        testing::write_bytes(folder / "release-serial", c.text);
        auto read = highest_accepted_release(folder.path());
        EXPECT_EQ(read.serial, c.serial) << c.name;
        EXPECT_EQ(read.manifest_digest, c.digest) << c.name;
    }
    // Writing gives the serial, one blank and the digest, with no line break after.
    ASSERT_TRUE(record_accepted_release(folder.path(), {.serial = 8, .manifest_digest = digest}));
    EXPECT_EQ(testing::read_bytes(folder / "release-serial"), "8 " + digest);
}

}  // namespace
}  // namespace velmor::update
