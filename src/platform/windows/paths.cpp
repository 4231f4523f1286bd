#include "platform/paths.hpp"

#include <string>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace velmor::platform {
namespace {

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
    wchar_t* folder = nullptr;
    HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder);
    std::optional<std::filesystem::path> path;
    if (SUCCEEDED(result) && folder != nullptr && *folder != L'\0') path = std::filesystem::path(folder);
    ::CoTaskMemFree(folder);
    return path;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
    // The path may be longer than MAX_PATH: grow the buffer until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

// Settings and characters roam with the player's profile.
std::optional<std::filesystem::path> user_settings_base() {
    return known_folder(FOLDERID_RoamingAppData);
}

// The game client is large and belongs to this machine.
std::optional<std::filesystem::path> user_data_base() {
    return known_folder(FOLDERID_LocalAppData);
}

}  // namespace velmor::platform
