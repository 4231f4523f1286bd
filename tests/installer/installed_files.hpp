#pragma once

// Where the per-user installer puts things in the test prefix, and small
// readers for what it wrote.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shtypes.h>

namespace velmor::installer_test {

// A build file named by its path on the machine that runs wine (drive Z:).
[[nodiscard]] std::filesystem::path build_file(const char* wine_path);

[[nodiscard]] std::filesystem::path known_folder(const KNOWNFOLDERID& folder);
[[nodiscard]] std::filesystem::path install_folder();
[[nodiscard]] std::filesystem::path installed_launcher();
[[nodiscard]] std::filesystem::path installed_uninstaller();
[[nodiscard]] std::filesystem::path start_menu_shortcut();

// The installer's entry in the current user's list of installed programs.
[[nodiscard]] bool uninstall_entry_exists();
[[nodiscard]] std::optional<std::wstring> uninstall_entry_text(const wchar_t* name);
[[nodiscard]] std::optional<DWORD> uninstall_entry_number(const wchar_t* name);

// The names in a folder, sorted.
[[nodiscard]] std::vector<std::wstring> folder_entries(const std::filesystem::path& folder);
// The program a shell link starts.
[[nodiscard]] std::wstring shortcut_target(const std::filesystem::path& shortcut);
// The entries of a program's COFF symbol table, which stripping removes with the debug information.
[[nodiscard]] std::uint32_t symbol_count(const std::filesystem::path& program);
[[nodiscard]] std::string file_bytes(const std::filesystem::path& file);

}  // namespace velmor::installer_test
