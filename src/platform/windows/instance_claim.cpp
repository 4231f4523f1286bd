#include "platform/windows/instance_claim.hpp"

#include <cstdio>

#include "platform/windows/wide_text.hpp"

namespace velmor::platform::windows {
namespace {

std::string seconds_text(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

}  // namespace

InstanceClaim::InstanceClaim(std::string_view instance_id, std::chrono::milliseconds answer_timeout)
    : window_class_(L"VelmorLauncherWindow" + (instance_id.empty() ? L"" : L"." + widen(instance_id))) {
    if (instance_id.empty()) return;
    // "Local\": the id is the player's own, in this logon session.
    std::wstring name = L"Local\\" + widen(instance_id);
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
    // The mutex exists already when another process holds it. A mutex that
    // cannot be made at all claims nothing: that launcher opens its own window.
    if (mutex_ && ::GetLastError() == ERROR_ALREADY_EXISTS) look_for_answering_holder(answer_timeout);
}

void InstanceClaim::look_for_answering_holder(std::chrono::milliseconds answer_timeout) {
    // A holder that has just started may not show its window yet.
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(answer_timeout.count());
    HWND holder = nullptr;
    while ((holder = ::FindWindowW(window_class_.c_str(), nullptr)) == nullptr && ::GetTickCount64() < deadline) {
        ::Sleep(50);
    }
    if (holder == nullptr) {
        note_ = "No window of the launcher holding this copy's name showed within " + seconds_text(answer_timeout) +
                "; this start opens a window of its own";
        return;
    }
    DWORD process = 0;
    ::GetWindowThreadProcessId(holder, &process);
    std::string who = "process " + std::to_string(process);
    ULONGLONG now = ::GetTickCount64();
    UINT wait = now < deadline ? static_cast<UINT>(deadline - now) : 0;
    DWORD_PTR ignored = 0;
    // A window whose thread takes no messages (a stopped or hung launcher) never answers.
    if (::SendMessageTimeoutW(holder, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, wait > 0 ? wait : 1,
                              &ignored) == 0) {
        note_ = "The launcher holding this copy's name (" + who + ") did not answer within " +
                seconds_text(answer_timeout) + "; this start opens a window of its own";
        return;
    }
    held_elsewhere_ = true;
    note_ = "The launcher already running for this copy (" + who + ") brings its window to the front";
}

void InstanceClaim::bring_holder_to_front() const {
    HWND holder = ::FindWindowW(window_class_.c_str(), nullptr);
    if (holder == nullptr) return;
    DWORD process = 0;
    ::GetWindowThreadProcessId(holder, &process);
    // A process started by the player may pass on its right to the foreground.
    ::AllowSetForegroundWindow(process);
    ::PostMessageW(holder, bring_to_front_message, 0, 0);
}

}  // namespace velmor::platform::windows
