/*
 * Locates what the per-user installer writes and reads it back for the tests. Paths come from
 * shell known folders, the uninstall entry is read from the current user's registry hive,
 * shortcuts are resolved through the COM shell link object, and program files are read as raw
 * bytes or parsed only as far as the COFF file header. Registry readers return nullopt when a
 * value is absent, and most other failures throw std::runtime_error.
 */
#include "installed_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/com_handler.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

namespace fs = std::filesystem;
using platform::windows::utf8_path;

// Relative to HKEY_CURRENT_USER in each reader below.
constexpr wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorLauncher";

}  // namespace

fs::path build_file(const char* wine_path) {
    // make_preferred turns forward slashes into backslashes, so "/build/a.exe" becomes
    // "\build\a.exe".
    return fs::path(platform::windows::widen(wine_path)).make_preferred();
}

fs::path known_folder(const KNOWNFOLDERID& folder) {
    PWSTR text = nullptr;
    HRESULT result = ::SHGetKnownFolderPath(folder, 0, nullptr, &text);
    // The path is copied out before the shell's buffer is freed; CoTaskMemFree accepts null, so
    // the free runs whether or not the call succeeded.
    fs::path path = SUCCEEDED(result) ? fs::path(text) : fs::path();
    ::CoTaskMemFree(text);
    // An empty result throws rather than returning a path that would resolve against the current
    // folder.
    if (path.empty()) throw std::runtime_error("a known folder is missing");
    return path;
}

fs::path install_folder() {
    return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Velmor Launcher";
}
fs::path installed_launcher() {
    return install_folder() / L"velmor-launcher.exe";
}
fs::path installed_uninstaller() {
    return install_folder() / L"uninstall.exe";
}
fs::path start_menu_shortcut() {
    return known_folder(FOLDERID_Programs) / L"Velmor Launcher.lnk";
}

bool uninstall_entry_exists() {
    HKEY key = nullptr;
    // KEY_READ only tests that the key is there; the handle is closed at once.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

std::optional<std::wstring> uninstall_entry_text(const wchar_t* name) {
    DWORD size = 0;
    // A null buffer only asks for the size in bytes, terminator included; a value of another type
    // fails because of RRF_RT_REG_SZ.
    if (::RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Bytes become characters: 34 bytes give 17, room for 16 characters and the null.
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Trimming at the first null drops the terminator RegGetValueW wrote.
    text.resize(::wcsnlen(text.c_str(), text.size()));
    return text;
}

std::optional<DWORD> uninstall_entry_number(const wchar_t* name) {
    DWORD number = 0;
    // The size must start as the buffer's byte count.
    DWORD size = sizeof number;
    if (::RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_DWORD, nullptr, &number, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return number;
}

std::vector<std::wstring> folder_entries(const fs::path& folder) {
    std::vector<std::wstring> names;
    // Only names, not full paths, and no subfolders; the iterator's order is unspecified, hence
    // the sort.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::ranges::sort(names);
    return names;
}

std::wstring shortcut_target(const fs::path& shortcut) {
    // S_FALSE, meaning COM was already started on this thread, also succeeds and is balanced by
    // EndCom.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) throw std::runtime_error("COM did not start");
    // Declared first, so that it runs after the interfaces below are released.
    struct EndCom {
        ~EndCom() { ::CoUninitialize(); }
    } end_com;

    platform::windows::ComPointer<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.put())))) {
        throw std::runtime_error("no shell link object");
    }
    auto file = link.as<IPersistFile>(IID_IPersistFile);
    // A null interface is treated like a failed load.
    if (!file || FAILED(file->Load(shortcut.c_str(), STGM_READ))) {
        throw std::runtime_error("could not read the shortcut " + utf8_path(shortcut));
    }
    wchar_t target[MAX_PATH] = {};
    // SLGP_RAWPATH gives the path as stored, without expanding environment variables.
    if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) {
        throw std::runtime_error("the shortcut " + utf8_path(shortcut) + " names no program");
    }
    return target;
}

std::uint32_t symbol_count(const fs::path& program) {
    std::ifstream file(program, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    file.read(reinterpret_cast<char*>(&dos), sizeof dos);
    file.seekg(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    file.read(reinterpret_cast<char*>(&signature), sizeof signature);
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    // One check covers short files too: after a failed read, seekg and later reads do nothing and
    // the stream tests false.
    if (!file || dos.e_magic != IMAGE_DOS_SIGNATURE || signature != IMAGE_NT_SIGNATURE) {
        throw std::runtime_error(utf8_path(program) + " is not a Windows program");
    }
    // A stripped program has zero.
    return header.NumberOfSymbols;
}

std::string file_bytes(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) throw std::runtime_error("could not read " + utf8_path(file));
    // Binary mode keeps line endings as stored.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace velmor::installer_test
