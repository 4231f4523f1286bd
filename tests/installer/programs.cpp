#include "programs.hpp"

#include <stdexcept>
#include <utility>

#include "platform/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

using platform::windows::OwnedHandle;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + platform::describe_system_error(static_cast<int>(::GetLastError())));
}

}  // namespace

StartedProgram start_program(std::wstring command_line, DWORD creation_flags) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, creation_flags, nullptr, nullptr,
                          &startup, &started)) {
        fail("could not start " + platform::windows::narrow(command_line));
    }
    return {OwnedHandle(started.hProcess), OwnedHandle(started.hThread)};
}

DWORD wait_for_exit(const StartedProgram& program) {
    ::WaitForSingleObject(program.process.get(), INFINITE);
    DWORD status = 0;
    if (!::GetExitCodeProcess(program.process.get(), &status)) fail("no exit status");
    return status;
}

void run_with_descendants(std::wstring command_line) {
    OwnedHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) fail("could not create a job");
    OwnedHandle port(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!port) fail("could not create a completion port");
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link{};
    link.CompletionKey = job.get();
    link.CompletionPort = port.get();
    if (!::SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &link, sizeof link)) {
        fail("could not watch the job");
    }
    // Suspended until it is in the job, so that nothing it starts escapes it.
    StartedProgram program = start_program(std::move(command_line), CREATE_SUSPENDED);
    if (!::AssignProcessToJobObject(job.get(), program.process.get())) fail("could not put the program in the job");
    ::ResumeThread(program.thread.get());
    for (;;) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* detail = nullptr;
        if (!::GetQueuedCompletionStatus(port.get(), &message, &key, &detail, INFINITE)) fail("the job's report failed");
        if (key == reinterpret_cast<ULONG_PTR>(job.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) return;
    }
}

std::wstring quoted_path(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace velmor::installer_test
