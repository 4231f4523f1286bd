// The per-user installer as a player runs it, silently, in the test prefix:
// what it installs and records, the versions it and the launcher report, and
// an uninstaller that removes exactly that and leaves the player's files.
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include "installed_files.hpp"
#include "player_files.hpp"
#include "programs.hpp"
#include "version_resource.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

namespace fs = std::filesystem;
using platform::windows::utf8_path;

const fs::path installer = build_file(VELMOR_INSTALLER);
const fs::path next_installer = build_file(VELMOR_NEXT_INSTALLER);

DWORD install() {
    return wait_for_exit(start_program(quoted_path(installer.native()) + L" /S"));
}

// /D= comes last and unquoted, spaces and all.
DWORD install_into(const fs::path& folder) {
    return wait_for_exit(start_program(quoted_path(installer.native()) + L" /S /D=" + folder.native()));
}

class InstallerTest : public ::testing::Test {
protected:
    // Whatever a failed test left installed goes, so that the next starts
    // clean; the folder is the test prefix's own.
    void TearDown() override {
        for (const auto& folder : {install_folder(), second_folder}) {
            fs::path uninstaller = folder / L"uninstall.exe";
            if (fs::exists(uninstaller)) run_with_descendants(quoted_path(uninstaller.native()) + L" /S");
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }

    // A copy beside the usual one, as an older install in another folder.
    const fs::path second_folder = known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Velmor Launcher (older)";
};

TEST_F(InstallerTest, InstallsTheLauncherForThePlayerAndTheUninstallerRemovesExactlyThat) {
    PlayerFiles player_files;
    ASSERT_EQ(install(), 0u);

    // The launcher and its uninstaller, and no portable.txt: the installed copy
    // keeps the game in the player's data folder.
    EXPECT_EQ(folder_entries(install_folder()), (std::vector<std::wstring>{L"uninstall.exe", L"velmor-launcher.exe"}));
    EXPECT_EQ(shortcut_target(start_menu_shortcut()), installed_launcher().native());

    const std::wstring folder = install_folder().native();
    const std::wstring uninstaller = installed_uninstaller().native();
    EXPECT_EQ(uninstall_entry_text(L"DisplayName"), L"Velmor Launcher");
    EXPECT_EQ(uninstall_entry_text(L"DisplayVersion"), platform::windows::widen(VELMOR_VERSION));
    EXPECT_EQ(uninstall_entry_text(L"Publisher"), L"Velmor Studios");
    EXPECT_EQ(uninstall_entry_text(L"DisplayIcon"), installed_launcher().native());
    EXPECT_EQ(uninstall_entry_text(L"InstallLocation"), folder);
    EXPECT_EQ(uninstall_entry_text(L"UninstallString"), L"\"" + uninstaller + L"\"");
    EXPECT_EQ(uninstall_entry_text(L"QuietUninstallString"), L"\"" + uninstaller + L"\" /S");
    EXPECT_EQ(uninstall_entry_number(L"NoModify"), 1u);
    EXPECT_EQ(uninstall_entry_number(L"NoRepair"), 1u);
    auto installed_bytes = fs::file_size(installed_launcher()) + fs::file_size(installed_uninstaller());
    EXPECT_EQ(uninstall_entry_number(L"EstimatedSize"), static_cast<DWORD>((installed_bytes + 1023) / 1024));

    // The installed copy is stripped and says which version it is, as
    // Explorer's properties show it.
    EXPECT_EQ(symbol_count(installed_launcher()), 0u);
    VersionResource version = read_version_resource(installed_launcher());
    const std::array<WORD, 4> numbers{VELMOR_VERSION_NUMBERS};
    EXPECT_EQ(version.file_version, numbers);
    EXPECT_EQ(version.product_version, numbers);
    const std::wstring project_version = platform::windows::widen(VELMOR_VERSION);
    EXPECT_EQ(version.strings, (std::map<std::wstring, std::wstring>{
                                   {L"CompanyName", L"Velmor Studios"},
                                   {L"FileDescription", L"Velmor Kvir Launcher"},
                                   {L"FileVersion", project_version},
                                   {L"InternalName", L"velmor-launcher"},
                                   {L"LegalCopyright", L"Copyright \u00a9 2025-2026 Velmor Studios"},
                                   {L"OriginalFilename", L"velmor-launcher.exe"},
                                   {L"ProductName", L"Velmor Launcher"},
                                   {L"ProductVersion", project_version},
                               }));

    // Without _?=, as Windows' list of programs runs it: the uninstaller
    // copies itself away, so that it can delete itself and the folder.
    run_with_descendants(quoted_path(uninstaller) + L" /S");
    EXPECT_FALSE(fs::exists(install_folder()));
    EXPECT_FALSE(fs::exists(start_menu_shortcut()));
    EXPECT_FALSE(uninstall_entry_exists());
    EXPECT_EQ(player_files.changed(), std::vector<std::string>{});
}

TEST_F(InstallerTest, UninstallingACopyElsewhereLeavesTheEntryAndShortcutOfTheNewerOne) {
    ASSERT_EQ(install_into(second_folder), 0u);
    ASSERT_EQ(install_into(install_folder()), 0u);

    run_with_descendants(quoted_path((second_folder / L"uninstall.exe").native()) + L" /S");
    EXPECT_FALSE(fs::exists(second_folder));
    EXPECT_EQ(uninstall_entry_text(L"InstallLocation"), install_folder().native());
    EXPECT_EQ(shortcut_target(start_menu_shortcut()), installed_launcher().native());

    // The newer copy's own uninstaller then removes them.
    run_with_descendants(quoted_path(installed_uninstaller().native()) + L" /S");
    EXPECT_FALSE(uninstall_entry_exists());
    EXPECT_FALSE(fs::exists(start_menu_shortcut()));
}

TEST(InstallerVersionTest, TheInstallerSaysWhichVersionItInstalls) {
    VersionResource version = read_version_resource(installer);
    const std::array<WORD, 4> numbers{VELMOR_VERSION_NUMBERS};
    EXPECT_EQ(version.file_version, numbers);
    EXPECT_EQ(version.product_version, numbers);
    const std::wstring project_version = platform::windows::widen(VELMOR_VERSION);
    EXPECT_EQ(version.strings, (std::map<std::wstring, std::wstring>{
                                   {L"CompanyName", L"Velmor Studios"},
                                   {L"FileDescription", L"Velmor Kvir Launcher Setup"},
                                   {L"FileVersion", project_version},
                                   {L"LegalCopyright", L"Copyright \u00a9 2025-2026 Velmor Studios"},
                                   {L"ProductName", L"Velmor Launcher"},
                                   {L"ProductVersion", project_version},
                               }));
}

TEST_F(InstallerTest, ARunningLauncherIsNeitherReplacedNorUninstalled) {
    ASSERT_EQ(install(), 0u);
    const std::string launcher_bytes = file_bytes(installed_launcher());

    // Loaded and suspended, the launcher's file is held as a running one's is.
    StartedProgram running = start_program(quoted_path(installed_launcher().native()), CREATE_SUSPENDED);
    struct EndWithTheTest {
        const StartedProgram& program;
        ~EndWithTheTest() {
            ::TerminateProcess(program.process.get(), 1);
            ::WaitForSingleObject(program.process.get(), INFINITE);
        }
    } end_with_the_test{running};
    // A silent run gives up rather than ask the player to close it: status 2.
    EXPECT_EQ(install(), 2u);
    // _?= keeps the uninstaller in place, so its status is its own.
    EXPECT_EQ(wait_for_exit(start_program(quoted_path(installed_uninstaller().native()) + L" /S _?=" +
                                          install_folder().native())),
              2u);

    EXPECT_TRUE(file_bytes(installed_launcher()) == launcher_bytes);
    EXPECT_EQ(folder_entries(install_folder()), (std::vector<std::wstring>{L"uninstall.exe", L"velmor-launcher.exe"}));
    EXPECT_TRUE(fs::exists(start_menu_shortcut()));
    EXPECT_EQ(uninstall_entry_text(L"InstallLocation"), install_folder().native());
}

// A program that runs holds its file: it cannot be opened for writing. A
// launcher started where there is no WebView2 runtime runs on, waiting for
// its message to be dismissed.
bool is_running(const fs::path& program) {
    platform::windows::OwnedFile file(::CreateFileW(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file;
}

// The launcher starts the next release's installer so as it ends: silently, in
// its update mode, over its own folder.
TEST_F(InstallerTest, AnUpdateWaitsForTheLauncherToEndThenReplacesItWholeAndKeepsThePlayersFiles) {
    ASSERT_EQ(install(), 0u);
    PlayerFiles player_files;
    StartedProgram running = start_program(quoted_path(installed_launcher().native()), CREATE_SUSPENDED);

    StartedProgram update =
        start_program(quoted_path(next_installer.native()) + L" /S /UPDATE /D=" + install_folder().native());
    // While the launcher runs, the update waits for it rather than give up.
    EXPECT_EQ(::WaitForSingleObject(update.process.get(), 2000), static_cast<DWORD>(WAIT_TIMEOUT));
    ::TerminateProcess(running.process.get(), 0);
    ::WaitForSingleObject(running.process.get(), INFINITE);
    EXPECT_EQ(wait_for_exit(update), 0u);

    const std::wstring next_version = platform::windows::widen(VELMOR_NEXT_VERSION);
    EXPECT_EQ(read_version_resource(installed_launcher()).strings.at(L"ProductVersion"), next_version);
    EXPECT_EQ(uninstall_entry_text(L"DisplayVersion"), next_version);
    EXPECT_EQ(uninstall_entry_text(L"InstallLocation"), install_folder().native());
    EXPECT_EQ(shortcut_target(start_menu_shortcut()), installed_launcher().native());
    // Nothing of the install is left beside it, and it started no launcher.
    EXPECT_EQ(folder_entries(install_folder()), (std::vector<std::wstring>{L"uninstall.exe", L"velmor-launcher.exe"}));
    EXPECT_FALSE(is_running(installed_launcher()));
    EXPECT_EQ(player_files.changed(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmor::installer_test
