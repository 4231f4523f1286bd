/*
 * Starts Windows programs from a command line and waits for them, either one at a time or as a job
 * together with everything they start. start_program returns the process and thread handles.
 * ProgramsInJob first links a job to a completion port, then starts each program suspended, puts
 * it in the job and only then resumes it. wait_until_all_ended reads the port until the job
 * reports that no process is left in it. Each failing system call becomes a runtime_error carrying
 * the system's description of the last error.
 */
#include "programs.hpp"

#include <stdexcept>
#include <utility>

#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

using platform::windows::OwnedHandle;

// Reads the thread's last error, so it must be called straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + platform::describe_system_error(static_cast<int>(::GetLastError())));
}

}  // namespace

// CreateProcessW may write into the command line, which is why it is taken by value and passed
// through data(). With no application name, the first word names the program, so a path with
// blanks must be quoted, as quoted_path does.
StartedProgram start_program(std::wstring command_line, DWORD creation_flags) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, creation_flags, nullptr, nullptr,
                          &startup, &started)) {
        fail("could not start " + platform::windows::narrow(command_line));
    }
    // The thread handle is kept because a suspended start needs it for ResumeThread.
    return {OwnedHandle(started.hProcess), OwnedHandle(started.hThread)};
}

DWORD wait_for_exit(const StartedProgram& program) {
    ::WaitForSingleObject(program.process.get(), INFINITE);
    DWORD status = 0;
    // Asked only after the wait: before the process ends, GetExitCodeProcess gives STILL_ACTIVE
    // instead of a real status.
    if (!::GetExitCodeProcess(program.process.get(), &status)) fail("no exit status");
    return status;
}

// The port is created with no file and one concurrent thread; it only receives the job's
// notifications.
ProgramsInJob::ProgramsInJob()
    : job_(::CreateJobObjectW(nullptr, nullptr)), port_(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1)) {
    if (!job_) fail("could not create a job");
    if (!port_) fail("could not create a completion port");
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{};
    // The job's own handle is the completion key, which is how wait_until_all_ended recognises
    // this job's messages.
    link.CompletionKey = job_.get();
    link.CompletionPort = port_.get();
    if (!::SetInformationJobObject(job_.get(), JobObjectAssociateCompletionPortInformation, &link, sizeof link)) {
        fail("could not watch the job");
    }
}

StartedProgram ProgramsInJob::start(std::wstring command_line) {
    // Suspended until it is in the job, so that nothing it starts escapes it.
    StartedProgram program = start_program(std::move(command_line), CREATE_SUSPENDED);
    if (!::AssignProcessToJobObject(job_.get(), program.process.get())) fail("could not put the program in the job");
    ::ResumeThread(program.thread.get());
    return program;
}

// Waits with no time limit: if a program in the job never ends, neither does this.
void ProgramsInJob::wait_until_all_ended() {
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        if (!::GetQueuedCompletionStatus(port_.get(), &message, &key, &detail, INFINITE))
            fail("the job's report failed");
        // Messages for single processes starting or exiting are read and dropped; only the job's
        // count of active processes reaching zero ends the wait.
        if (key == reinterpret_cast<ULONG_PTR>(job_.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) return;
    }
}

// The returned handles are dropped at once: the end of the first program does not matter, only the
// job's report.
void run_with_descendants(std::wstring command_line) {
    ProgramsInJob job;
    (void)job.start(std::move(command_line));
    job.wait_until_all_ended();
}

// For example, C:\Program Files\x.exe becomes "C:\Program Files\x.exe", so the blank does not
// split the program's name.
std::wstring quoted_path(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

}  // namespace velmor::installer_test
