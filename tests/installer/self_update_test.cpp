// The installed launcher installs its own next release. Under wine there is no
// WebView2 runtime, so its window never opens: it shows the player why, and
// the update must still happen once that message is dismissed. The local game
// site serves the next release (the second build of the launcher and
// installer), published by the native build's velmor-release.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>

#include "installed_files.hpp"
#include "player_files.hpp"
#include "programs.hpp"
#include "support/file_test_support.hpp"
#include "update/game_site.hpp"
#include "update/windows/host_shell.hpp"
#include "version_resource.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {
namespace {

namespace fs = std::filesystem;
using testing::host_path;
using testing::shell_quoted;

const fs::path installer = build_file(VELMOR_INSTALLER);
const fs::path next_installer = build_file(VELMOR_NEXT_INSTALLER);
const std::string next_version = VELMOR_NEXT_VERSION;

fs::path game_folder() {
    return known_folder(FOLDERID_LocalAppData) / L"VelmorLauncher";
}

std::wstring installed_version() {
    return read_version_resource(installed_launcher()).strings.at(L"ProductVersion");
}

bool someone_listens_on(int port) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(probe);
    return connected;
}

// The launcher log's messages, each "[LEVEL] message" without its time stamp.
std::vector<std::string> log_messages() {
    std::vector<std::string> messages;
    std::string text = file_bytes(game_folder() / L"launcher.log");
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        auto stamp_end = line.find("] ");
        if (line.starts_with("[") && stamp_end != std::string::npos) messages.push_back(line.substr(stamp_end + 2));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return messages;
}

class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELMOR_SITE_PORT).empty())
            GTEST_SKIP() << "the launcher is built for another site than the local one";
        remove_launcher_files();
        fs::copy(build_file(VELMOR_GAME_SITE_CONTENT), site_.path(), fs::copy_options::recursive);
        ASSERT_EQ(wait_for_exit(start_program(quoted_path(installer.native()) + L" /S")), 0u);
    }

    void TearDown() override {
        fs::path uninstaller = installed_uninstaller();
        if (fs::exists(uninstaller)) run_with_descendants(quoted_path(uninstaller.native()) + L" /S");
        std::error_code ignored;
        fs::remove_all(install_folder(), ignored);
        remove_launcher_files();
    }

    // What the launcher's own update leaves in the game folder.
    static void remove_launcher_files() {
        std::error_code ignored;
        for (const wchar_t* name :
             {L"launcher-setup.exe", L"launcher-setup.exe.partial", L"launcher-setup.exe.partial.json",
              L"launcher-update.json", L"launcher-release-serial"}) {
            fs::remove(game_folder() / name, ignored);
        }
    }

    // Publishes `installer_file` as launcher `version` into the site, as the
    // studio does, with the local site's key or `secret_key`.
    void publish_launcher(const std::string& version, const fs::path& installer_file,
                          const std::string& secret_key = VELMOR_LOCAL_RELEASE_KEY) {
        unsigned long status = testing::run_host_shell(
            shell_quoted(VELMOR_RELEASE_EXECUTABLE) + " publish-launcher --site " +
            shell_quoted(host_path(site_.path())) + " --installer " + shell_quoted(host_path(installer_file)) +
            " --version " + version + " --secret-key " + shell_quoted(secret_key) + " > " +
            shell_quoted(host_path(site_ / "publish.log")) + " 2>&1");
        ASSERT_EQ(status, 0u) << file_bytes(site_ / "publish.log");
    }

    // A second studio key, made by velmor-release.
    std::string other_secret_key() {
        std::string key = host_path(site_ / "other.key");
        EXPECT_EQ(testing::run_host_shell(shell_quoted(VELMOR_RELEASE_EXECUTABLE) + " keygen --secret-key " +
                                          shell_quoted(key) + " > /dev/null"),
                  0u);
        return key;
    }

    // Starts the installed launcher on the local site (the port must be free:
    // the site would take it even beside another listener, SO_REUSEPORT, which
    // then answers some of the launcher's requests), dismisses its message
    // once it shows it, and waits for it and all it started (an installer) to end.
    void run_installed_launcher() {
        ASSERT_FALSE(someone_listens_on(std::stoi(VELMOR_SITE_PORT)))
            << "port " << VELMOR_SITE_PORT << " is taken; stop the local game site before running this test";
        testing::GameSite site(site_.path(), {"--http-port", VELMOR_SITE_PORT});
        ProgramsInJob job;
        StartedProgram launcher = job.start(quoted_path(installed_launcher().native()));
        // Pressed as a player would, on the wine session's screen (the
        // launcher's message box is the only window of that name there),
        // again while the box is still there: a key pressed as it maps is lost.
        testing::start_host_shell(
            "timeout 60 xdotool search --sync --name '^Velmor Launcher$' > /dev/null; "
            "for i in $(seq 30); do w=$(xdotool search --name '^Velmor Launcher$' | head -n 1); test -z $w && break; "
            "xdotool windowfocus $w key --window $w Return; sleep 1; done");
        bool ended = ::WaitForSingleObject(launcher.process.get(), 90'000) == WAIT_OBJECT_0;
        if (!ended) ::TerminateProcess(launcher.process.get(), 1);
        job.wait_until_all_ended();
        ASSERT_TRUE(ended) << "the launcher did not end within 90 s of its start";
    }

    testing::TemporaryFolder site_{"launcher-site"};
};

TEST_F(SelfUpdateTest, ALauncherWhoseWindowCannotOpenInstallsTheNextReleaseAsItEnds) {
    PlayerFiles player_files;
    publish_launcher(next_version, next_installer);

    run_installed_launcher();
    EXPECT_EQ(installed_version(), platform::windows::widen(next_version));
    EXPECT_EQ(uninstall_entry_text(L"DisplayVersion"), platform::windows::widen(next_version));
    EXPECT_EQ(uninstall_entry_text(L"InstallLocation"), install_folder().native());
    EXPECT_EQ(folder_entries(install_folder()), (std::vector<std::wstring>{L"uninstall.exe", L"velmor-launcher.exe"}));
    EXPECT_EQ(player_files.changed(PlayerFiles::Log::AppendedTo), std::vector<std::string>{});
    EXPECT_EQ(log_messages(), (std::vector<std::string>{
                                  "[INFO] Launcher " + next_version +
                                      " is downloaded and verified; it installs when the launcher closes",
                                  "[INFO] Started the installer of launcher " + next_version + " for " +
                                      platform::windows::utf8_path(install_folder()),
                              }));

    // The next start runs the new launcher, which says so and installs nothing more.
    run_installed_launcher();
    EXPECT_EQ(log_messages().back(),
              "[INFO] Launcher updated from " + std::string(VELMOR_VERSION) + " to " + next_version);
    EXPECT_FALSE(fs::exists(game_folder() / L"launcher-setup.exe"));
    EXPECT_EQ(installed_version(), platform::windows::widen(next_version));
    EXPECT_EQ(player_files.changed(PlayerFiles::Log::AppendedTo), std::vector<std::string>{});
}

TEST_F(SelfUpdateTest, EachRefusalInstallsNothingAndLogsWhy) {
    const std::string next_bytes = file_bytes(next_installer);
    std::string changed_bytes = next_bytes;
    changed_bytes[changed_bytes.size() / 2] = static_cast<char>(changed_bytes[changed_bytes.size() / 2] ^ 1);
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::string log;
    };
    const Case cases[] = {
        {"no signature",
         [&] {
             publish_launcher(next_version, next_installer);
             fs::remove(site_ / "launcher.json.sig");
         },
         "[ERROR] Launcher update refused: Failed to fetch launcher signature: HTTP 404"},
        {"a signature by another key", [&] { publish_launcher(next_version, next_installer, other_secret_key()); },
         "[ERROR] Launcher update refused: Failed to verify launcher manifest: no trusted release key signed it"},
        {"an older serial than one accepted before",
         [&] {
             publish_launcher(next_version, next_installer);
             std::ofstream(game_folder() / L"launcher-release-serial", std::ios::binary) << "7";
         },
         "[ERROR] Launcher update refused: Failed to verify launcher manifest: release serial 1 is below 7, the "
         "highest this launcher has accepted"},
        {"an installer that is not the one signed",
         [&] {
             publish_launcher(next_version, next_installer);
             // Published files are read-only: the changed one takes the place of the file.
             fs::path published = site_ / "download" / "launcher" / next_version;
             fs::remove(published);
             std::ofstream(published, std::ios::binary) << changed_bytes;
         },
         "[ERROR] Launcher update download failed: Hash mismatch! Expected: " + testing::sha256_hex(next_bytes) +
             ", Got: " + testing::sha256_hex(changed_bytes)},
        {"a lower version than this launcher's", [&] { publish_launcher("1.0.0", next_installer); },
         "[ERROR] Launcher update refused: the site's launcher 1.0.0 is older than this one (" +
             std::string(VELMOR_VERSION) + ")"},
    };
    PlayerFiles player_files;
    const std::string launcher_bytes = file_bytes(installed_launcher());
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(site_.path())) fs::remove_all(entry.path());
        fs::copy(build_file(VELMOR_GAME_SITE_CONTENT), site_.path(), fs::copy_options::recursive);
        std::error_code ignored;
        fs::remove(game_folder() / L"launcher-release-serial", ignored);
        c.serve();

        run_installed_launcher();
        EXPECT_EQ(log_messages().back(), c.log) << c.name;
        EXPECT_TRUE(file_bytes(installed_launcher()) == launcher_bytes) << c.name;
        EXPECT_EQ(uninstall_entry_text(L"DisplayVersion"), platform::windows::widen(VELMOR_VERSION)) << c.name;
        EXPECT_FALSE(fs::exists(game_folder() / L"launcher-setup.exe")) << c.name;
        EXPECT_EQ(player_files.changed(PlayerFiles::Log::AppendedTo), std::vector<std::string>{}) << c.name;
    }
}

}  // namespace
}  // namespace velmor::installer_test
