#include "platform/launcher_installer.hpp"

#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/owned_handle.hpp"

namespace velmor::platform {

bool launcher_installs_own_releases() {
    return true;
}

std::expected<void, std::string> start_launcher_installer(const std::filesystem::path& installer,
                                                          const std::filesystem::path& install_folder) {
    // The installer reads /D= to the end of its command line, spaces and all,
    // and only unquoted: it goes last, as it stands.
    std::wstring line =
        windows::command_line(installer.wstring(), {L"/S", L"/UPDATE"}) + L" /D=" + install_folder.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Nothing of the launcher's is inherited, and a process group of its own
    // keeps it out of whatever ends the launcher.
    DWORD flags = CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS;
    if (!::CreateProcessW(installer.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                          installer.parent_path().c_str(), &startup, &started)) {
        return std::unexpected(describe_system_error(static_cast<int>(::GetLastError())));
    }
    windows::OwnedHandle process(started.hProcess);
    windows::OwnedHandle thread(started.hThread);
    return {};
}

}  // namespace velmor::platform
