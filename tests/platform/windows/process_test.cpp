/*
 * Starts argument_echo detached through start_detached_process and reads back the record it
 * writes, to check how a program is started: each argument arrives whole, the child runs in the
 * given folder with the inherited environment, a variable set by set_for_this_process_only stays
 * out, and a bare name is looked up on PATH only. argument_echo writes under a temporary name and
 * then moves the record into place, so a record that exists is complete.
 */
#include "platform/process.hpp"

#include <chrono>
#include <thread>

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/own_environment.hpp"
#include "platform/paths.hpp"
#include "platform/windows/wide_text.hpp"
#include "support/file_test_support.hpp"

namespace velmor::platform {
namespace {

using windows::path_from_utf8;
using windows::utf8_path;

// Built beside the test program.
std::string argument_echo() {
    return utf8_path(executable_path()->parent_path() / "argument_echo.exe");
}

class WindowsProcessTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder{"process"};

    // What the echo program wrote, once it has; "(nothing written)" if it never does.
    std::string record_of(const std::filesystem::path& record) {
        // The child is detached and not waited for, so this polls every 20 ms for up to 1500
        // tries, 30 seconds in all.
        for (int attempt = 0; attempt < 1500 && !std::filesystem::exists(record); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A record that never appears becomes text, so the comparison fails with a readable
        // message.
        return std::filesystem::exists(record) ? velmor::testing::read_bytes(record) : "(nothing written)";
    }
};

TEST_F(WindowsProcessTest, ProgramGetsEachArgumentWholeInItsFolderWithTheEnvironment) {
    // The arguments that quoting for CommandLineToArgvW gets wrong most often.
    const std::vector<std::string> arguments = {
        "plain",     "two words", "",          "\"quoted\"", "back\\slash", "trailing\\",
        "two\\\\\"", "a\\\\b c",  "tab\there", "%PATH%",     "a;b|c&d^e",   "J\xC3\xB6r\xC3\xB0 \xE9\xBE\x8D",
        "end\\\\",
    };
    auto working = folder.path() / std::filesystem::path(u8"work \u00e9 'here'");
    std::filesystem::create_directory(working);
    auto record = folder / "record.txt";
    ::SetEnvironmentVariableW(L"VELMOR_TEST_MARKER", L"inherited");

    // argument_echo writes its record to its first argument and echoes only the arguments after
    // it, so the record path goes first.
    std::vector<std::string> passed{utf8_path(record)};
    passed.insert(passed.end(), arguments.begin(), arguments.end());
    // The marker is set just around the start, so the child can only have it from the environment
    // it was started with.
    auto started = start_detached_process(argument_echo(), passed, working);
    ::SetEnvironmentVariableW(L"VELMOR_TEST_MARKER", nullptr);
    // Checked only after the marker is cleared, so a failed start does not leave it set for later
    // tests.
    ASSERT_TRUE(started) << started.error();

    std::string expected;
    for (const auto& argument : arguments) expected += argument + "\n";
    expected += "folder=" + utf8_path(working) + "\nmarker=inherited\n";
    EXPECT_EQ(record_of(record), expected);
}

TEST_F(WindowsProcessTest, WhatTheLauncherSetForItselfIsNotPassedOn) {
    set_for_this_process_only("VELMOR_TEST_MARKER", "the launcher's own");
    auto record = folder / "record.txt";
    ASSERT_TRUE(start_detached_process(argument_echo(), {utf8_path(record)}, folder.path()));
    EXPECT_EQ(record_of(record), "folder=" + utf8_path(folder.path()) + "\nmarker=<unset>\n");
}

TEST_F(WindowsProcessTest, BareNameIsLookedUpOnPathOnly) {
    auto missing = start_detached_process("velmor-no-such-program.exe", {}, folder.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "program not found");

    // A program in the working folder but not on PATH is not found either.
    std::filesystem::copy_file(path_from_utf8(argument_echo()), folder / "echo-here.exe");
    auto beside = start_detached_process("echo-here.exe", {}, folder.path());
    ASSERT_FALSE(beside);
    EXPECT_EQ(beside.error(), "program not found");
}

TEST_F(WindowsProcessTest, MissingProgramGivesTheSystemsText) {
    // An absolute path that does not exist fails with the system's text for error 2,
    // ERROR_FILE_NOT_FOUND.
    auto started = start_detached_process(utf8_path(folder / "absent.exe"), {}, folder.path());
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().ends_with(" (os error 2)")) << started.error();
}

}  // namespace
}  // namespace velmor::platform
