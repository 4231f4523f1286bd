// The launcher log stays bounded whatever is written to it, on every system.
#include <gtest/gtest.h>

#include "services/launcher_log.hpp"
#include "support/file_test_support.hpp"

namespace velmor::services {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

// 2 << 20 is 2,097,152 bytes; a log that has reached this size is moved aside before the next line
// is written.
constexpr std::size_t rotation_size = 2 << 20;

// The file's lines, each without the time at its front.
std::vector<std::string> lines_without_time(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        // Only a line that starts with '[' loses its text up to the first "] ", e.g.
        // "[2026-12-16T14:18:40.463Z] [INFO] x" becomes "[INFO] x"; any other line is kept whole.
        auto time_end = line.starts_with('[') ? line.find("] ") : std::string::npos;
        lines.push_back(time_end == std::string::npos ? line : line.substr(time_end + 2));
        // A last line without a newline is still taken, and a trailing newline adds no empty
        // entry.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class LogBounds : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder{"log-bounds"};
    std::filesystem::path log = log_file_path(folder.path());
    // Appending to a path with += extends the file name itself, giving the log's name with ".1"
    // after it.
    std::filesystem::path older = std::filesystem::path(log) += ".1";
};

TEST_F(LogBounds, AFullLogMovesToTheOlderNameAndTheNextLineStartsANewOne) {
    struct Case {
        const char* name;
        std::size_t size;
        bool moves;
    };
    // The two cases straddle the limit: one byte short keeps appending, reaching the size moves
    // the log.
    const Case cases[] = {{"one byte short of the size", rotation_size - 1, false},
                          {"at the size", rotation_size, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full(c.size, 'x');
        write_bytes(log, full);
        write_bytes(older, "the log before\n");
        const std::string line = std::string("[2026-12-16T14:18:40.463Z] [INFO] next, ") + c.name;
        ASSERT_TRUE(write_log(folder.path(), line));
        if (c.moves) {
            // The full log replaces whatever the older name held before, so "the log before" is
            // gone.
            EXPECT_TRUE(read_bytes(older) == full);
            EXPECT_EQ(read_bytes(log), line + "\n");
        } else {
            EXPECT_EQ(read_bytes(older), "the log before\n");
            EXPECT_TRUE(read_bytes(log) == full + line + "\n");
        }
    }
}

TEST_F(LogBounds, EndlessDifferentLinesNeverHoldMoreThanTwoLogs) {
    // Long lines, so that few writes fill the logs: writing is slow under wine.
    const std::string padding(2000, '.');
    std::uintmax_t written = 0;
    // Writing three times the rotation size forces at least two moves, so the older log is itself
    // replaced.
    for (int i = 0; written < 3 * rotation_size; ++i) {
        std::string line = "[2026-12-16T14:18:40.463Z] [INFO] line " + std::to_string(i) + padding;
        ASSERT_TRUE(write_log(folder.path(), line));
        written += line.size() + 1;
    }
    EXPECT_LE(std::filesystem::file_size(log), rotation_size);
    // A log may pass the size by up to one line before it moves; each line here is a little over
    // 2,000 bytes, so 2100 covers that one line.
    EXPECT_LE(std::filesystem::file_size(older), rotation_size + 2100);
    // A log that starts with a whole line shows that a move never splits a line.
    EXPECT_TRUE(lines_without_time(read_bytes(log)).front().starts_with("[INFO] line ")) << "whole lines only";
}

TEST_F(LogBounds, ALineRepeatedButForItsTimeIsCountedNotWrittenAgain) {
    write_log(folder.path(), "[2026-12-16T14:18:40.000Z] [INFO] first").value();
    for (int i = 0; i < 25; ++i) {
        char time[64];
        std::snprintf(time, sizeof time, "[2026-12-16T14:18:%02d.463Z] ", 41 + i);
        ASSERT_TRUE(write_log(folder.path(), time + std::string("[ERROR] Download failed: cut")));
    }
    write_log(folder.path(), "[2026-12-16T14:19:10.000Z] [INFO] Download failed: cut").value();
    write_log(folder.path(), "[2026-12-16T14:19:11.000Z] [INFO] Download failed: cut").value();
    write_log(folder.path(), "[2026-12-16T14:19:12.000Z] [INFO] last").value();
    // Of the 25 equal ERROR lines only the first is written: after ten repeats a "so far" count
    // appears, and the next different line brings the final count of 24. The INFO line with the
    // same text counts as different because its level differs, and its single repeat is reported
    // as "1 time".
    EXPECT_EQ(lines_without_time(read_bytes(log)), (std::vector<std::string>{
                                                       "[INFO] first",
                                                       "[ERROR] Download failed: cut",
                                                       "[INFO] Last message repeated 10 times so far",
                                                       "[INFO] Last message repeated 24 times",
                                                       "[INFO] Download failed: cut",
                                                       "[INFO] Last message repeated 1 time",
                                                       "[INFO] last",
                                                   }));
}

}  // namespace
}  // namespace velmor::services
