/*
 * Reads a program's version resource with the Windows version API. The whole block is loaded once.
 * Its fixed part gives two sets of four numbers, and the first listed translation picks the string
 * table from which a set of named strings is copied. Each missing part ends the read with a
 * runtime_error naming the program.
 */
#include "version_resource.hpp"

#include <cwchar>
#include <stdexcept>
#include <vector>

#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

std::array<WORD, 4> four_numbers(DWORD high, DWORD low) {
    return {HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
}

}  // namespace

VersionResource read_version_resource(const std::filesystem::path& program) {
    std::string name = platform::windows::utf8_path(program);
    DWORD ignored = 0;
    // The second argument is only written by the call; its value is not used.
    DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) throw std::runtime_error(name + " has no version resource");
    std::vector<char> block(size);
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
        throw std::runtime_error(name + ": the version resource could not be read");
    }

    VersionResource resource;
    void* value = nullptr;
    UINT length = 0;
    // The root query gives the fixed part; its length is checked before the cast so a short answer
    // is never read past its end.
    if (!::VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        throw std::runtime_error(name + " has no fixed version numbers");
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    resource.file_version = four_numbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    resource.product_version = four_numbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // Each translation is a language and a code page, which name its string table.
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 2 * sizeof(WORD)) {
        throw std::runtime_error(name + " lists no translation");
    }
    const auto* translation = static_cast<const WORD*>(value);
    wchar_t table[9];
    // The table's name is the language and then the code page, four hex digits each: 0409 and 04b0
    // give 040904b0. Eight digits and the terminator fill the nine characters.
    std::swprintf(table, 9, L"%04x%04x", translation[0], translation[1]);
    for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                               L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        std::wstring path = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + key;
        // Names absent from the table are skipped. The text is copied out because it points into
        // block, which ends with this function.
        if (::VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0) {
            resource.strings[key] = static_cast<const wchar_t*>(value);
        }
    }
    // Only a table missing every listed name is an error.
    if (resource.strings.empty()) throw std::runtime_error(name + " has no string table");
    return resource;
}

}  // namespace velmor::installer_test
