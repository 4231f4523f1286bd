// The resources linked into the launcher: the icon Explorer shows and the
// application manifest.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "installed_files.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

// The launcher opened for its resources only.
class LauncherResources {
public:
    LauncherResources() {
        auto program = build_file(VELMOR_LAUNCHER_EXECUTABLE);
        module_ = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (module_ == nullptr) throw std::runtime_error("could not open " + platform::windows::utf8_path(program));
    }
    LauncherResources(const LauncherResources&) = delete;
    LauncherResources& operator=(const LauncherResources&) = delete;
    ~LauncherResources() { ::FreeLibrary(module_); }

    // The resource's bytes, or nothing when there is no such resource.
    [[nodiscard]] std::string bytes(const wchar_t* name, const wchar_t* type) const {
        HRSRC found = ::FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = ::LoadResource(module_, found);
        return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module_, found)};
    }

    // The names of all resources of a type, in the order Explorer takes them.
    [[nodiscard]] std::vector<std::wstring> names(const wchar_t* type) const {
        std::vector<std::wstring> names;
        ::EnumResourceNamesW(
            module_, type,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
                auto* list = reinterpret_cast<std::vector<std::wstring>*>(found);
                list->push_back(IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                                     : std::wstring(name));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

private:
    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// An icon group as resources hold it: a header, then one entry per image.
struct IconGroupEntry {
    BYTE width;  // 0 stands for 256
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bits_per_pixel;
    DWORD size;
    WORD image_id;
};
#pragma pack(pop)

TEST(LauncherResourcesTest, TheOnlyIconHoldsTheDesktopSizesInFullColour) {
    LauncherResources launcher;
    ASSERT_EQ(launcher.names(RT_GROUP_ICON), std::vector<std::wstring>{L"#1"});
    std::string group = launcher.bytes(MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof count);
    ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));

    std::vector<int> sizes;
    for (WORD index = 0; index < count; ++index) {
        IconGroupEntry entry{};
        std::memcpy(&entry, group.data() + 6 + index * sizeof entry, sizeof entry);
        EXPECT_EQ(entry.bits_per_pixel, 32) << "image " << index;
        EXPECT_EQ(entry.width, entry.height) << "image " << index;
        EXPECT_FALSE(launcher.bytes(MAKEINTRESOURCEW(entry.image_id), RT_ICON).empty()) << "image " << index;
        sizes.push_back(entry.width == 0 ? 256 : entry.width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
}

TEST(LauncherResourcesTest, TheManifestIsTheLaunchersOwn) {
    LauncherResources launcher;
    // One manifest, the one the build wrote: no toolchain default beside or instead of it.
    EXPECT_EQ(launcher.names(RT_MANIFEST), std::vector<std::wstring>{L"#1"});
    EXPECT_EQ(launcher.bytes(MAKEINTRESOURCEW(1), RT_MANIFEST), file_bytes(build_file(VELMOR_LAUNCHER_MANIFEST)));
}

}  // namespace
}  // namespace velmor::installer_test
