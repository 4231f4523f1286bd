#pragma once

// Windows programs started by the installer tests, and waited for.

#include <string>

#include <windows.h>

#include "platform/windows/owned_handle.hpp"

namespace velmor::installer_test {

struct StartedProgram {
    platform::windows::OwnedHandle process;
    platform::windows::OwnedHandle thread;
};

// Starts a command line; with CREATE_SUSPENDED its program is loaded, and so
// held open as a running program's file is, but runs no code.
[[nodiscard]] StartedProgram start_program(std::wstring command_line, DWORD creation_flags = 0);

// Waits for the program to end and gives its exit status.
[[nodiscard]] DWORD wait_for_exit(const StartedProgram& program);

// Programs started in a job, which reports when the last of them, and of all
// they started in turn, has ended.
class ProgramsInJob {
public:
    ProgramsInJob();
    // Starts a command line in the job, so that nothing it starts escapes it.
    [[nodiscard]] StartedProgram start(std::wstring command_line);
    void wait_until_all_ended();

private:
    platform::windows::OwnedHandle job_;
    platform::windows::OwnedHandle port_;
};

// Runs a command line until it and every program it started have ended: an
// NSIS uninstaller copies itself to the temporary folder, starts the copy and
// returns at once. The programs run in a job, which reports when the last one ends.
void run_with_descendants(std::wstring command_line);

// A path in double quotes, as the first word of a command line.
[[nodiscard]] std::wstring quoted_path(const std::wstring& path);

}  // namespace velmor::installer_test
