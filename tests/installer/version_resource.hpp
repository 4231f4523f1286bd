#pragma once

// A program's version resource, read back as Explorer reads it.

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include <windows.h>

namespace velmor::installer_test {

struct VersionResource {
    // FILEVERSION and PRODUCTVERSION, four numbers each.
    std::array<WORD, 4> file_version{};
    std::array<WORD, 4> product_version{};
    // The string table of the first translation the resource lists, by name.
    std::map<std::wstring, std::wstring> strings;
};

// Throws when the program has no version resource or no string table.
[[nodiscard]] VersionResource read_version_resource(const std::filesystem::path& program);

}  // namespace velmor::installer_test
