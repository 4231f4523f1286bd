#include "platform/windows/instance_claim.hpp"

#include "platform/windows/wide_text.hpp"

namespace velmor::platform::windows {

InstanceClaim::InstanceClaim(std::string_view instance_id)
    : window_class_(L"VelmorLauncherWindow" + (instance_id.empty() ? L"" : L"." + widen(instance_id))) {
    if (instance_id.empty()) return;
    // "Local\": the id is the player's own, in this logon session.
    std::wstring name = L"Local\\" + widen(instance_id);
    mutex_.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
    // The mutex exists already when another process holds it. A mutex that
    // cannot be made at all claims nothing: that launcher opens its own window.
    held_elsewhere_ = mutex_ && ::GetLastError() == ERROR_ALREADY_EXISTS;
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
