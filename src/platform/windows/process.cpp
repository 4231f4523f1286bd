#include "platform/process.hpp"

#include <cwchar>
#include <optional>

#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/owned_handle.hpp"
#include "platform/windows/own_environment_names.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {
namespace {

constexpr std::string_view program_not_found = "program not found";

bool is_file(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Looks a bare program name up in the PATH folders. Unlike the system's own
// search, neither the launcher's folder nor the working folder is tried: what
// starts must not depend on where the launcher happened to be started from.
std::optional<std::wstring> find_on_path(const std::wstring& name) {
    DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring folders(size, L'\0');
    folders.resize(::GetEnvironmentVariableW(L"PATH", folders.data(), size));
    std::wstring_view rest = folders;
    while (true) {
        auto separator = rest.find(L';');
        std::wstring folder(rest.substr(0, separator));
        // A folder in quotes is allowed in PATH.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) {
            std::wstring candidate = folder + (folder.back() == L'\\' ? L"" : L"\\") + name;
            if (is_file(candidate)) return candidate;
        }
        if (separator == std::wstring_view::npos) return std::nullopt;
        rest.remove_prefix(separator + 1);
    }
}

// This process's environment less what it set for itself only, as
// CreateProcessW takes it: NAME=value entries, each ending in a NUL, and one
// more NUL at the end.
std::wstring environment_block() {
    std::wstring block;
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        std::wstring_view text(entry);
        // Entries such as "=C:=C:\\" name a drive's folder and start with "=".
        auto equals = text.find(L'=', 1);
        if (is_set_for_this_process_only(windows::narrow(text.substr(0, equals)))) continue;
        block += text;
        block += L'\0';
    }
    ::FreeEnvironmentStringsW(strings);
    if (block.empty()) block += L'\0';
    block += L'\0';
    return block;
}

bool has_folder_part(const std::string& program) {
    return program.find_first_of("\\/:") != std::string::npos;
}

}  // namespace

std::expected<void, std::string> start_detached_process(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::filesystem::path& working_folder) {
    std::wstring executable = windows::widen(program);
    if (!has_folder_part(program)) {
        auto found = find_on_path(executable);
        if (!found) return std::unexpected(std::string(program_not_found));
        executable = std::move(*found);
    }

    std::vector<std::wstring> wide_arguments;
    for (const auto& argument : arguments) wide_arguments.push_back(windows::widen(argument));
    std::wstring line = windows::command_line(windows::widen(program), wide_arguments);
    std::wstring environment = environment_block();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No console window for a console program such as java.exe, no handle of
    // ours inherited, and a process group of its own so that a console's
    // Ctrl+C aimed at the launcher does not reach it.
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    if (!::CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, FALSE, flags, environment.data(),
                          working_folder.c_str(), &startup, &started)) {
        return std::unexpected(describe_system_error(static_cast<int>(::GetLastError())));
    }
    // Nobody waits for it: the handles go at once and the program runs on alone.
    windows::OwnedHandle process(started.hProcess);
    windows::OwnedHandle thread(started.hThread);
    return {};
}

}  // namespace velmor::platform
