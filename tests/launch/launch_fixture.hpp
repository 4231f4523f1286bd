#pragma once

// Shared pieces of the launch tests: a temporary launcher folder whose path
// holds blanks, a fake Java program that records how it was started, and
// checks on the processes this test process leaves behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmor::testing {

// One start of the fake Java program, as it recorded itself.
struct RecordedStart {
    std::int64_t started_at_ns = 0;  // when the program recorded itself
    std::int64_t created_at_ms = 0;  // when its process was created, in clock ticks turned into ms
    long session = 0;
    std::string working_folder;
    std::string marker;  // the environment variable VELMOR_TEST_MARKER
    std::vector<std::string> arguments;
};

// Writes an executable shell script that appends one RecordedStart to `record_file` and exits.
void write_fake_java(const std::filesystem::path& program, const std::filesystem::path& record_file);

// Waits until `count` starts are recorded (failing after a generous limit) and returns them in start order.
[[nodiscard]] std::vector<RecordedStart> wait_for_starts(const std::filesystem::path& record_file, std::size_t count);

// "pid state" of every process whose parent is this process, zombies included.
[[nodiscard]] std::vector<std::string> children_of_this_process();

void create_file(const std::filesystem::path& path);

// Sets an environment variable for one scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A fresh folder with a blank in its name, removed after each test.
class TemporaryFolderTest : public ::testing::Test {
protected:
    TemporaryFolderTest();
    ~TemporaryFolderTest() override;

    std::filesystem::path folder;
};

// A game folder holding client.jar, searched alone for a bundled runtime,
// with a fake Java where bundled runtimes are looked for first.
class LauncherFolderTest : public TemporaryFolderTest {
protected:
    LauncherFolderTest();

    std::vector<std::filesystem::path> runtime_folders() const { return {folder}; }
    std::filesystem::path java() const { return folder / "jre" / "bin" / "java"; }
    std::filesystem::path records() const { return folder / "starts.txt"; }
    std::string archive() const { return (folder / "client.jar").string(); }
};

}  // namespace velmor::testing
