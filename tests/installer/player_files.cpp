/*
 * Seeds player-owned settings, game and profile files with known contents, checks whether they
 * survived, and removes them. The constructor records which folders it had to create, changed
 * compares each file with what was written, and the destructor removes the files and then only the
 * recorded folders.
 */
#include "player_files.hpp"

#include <fstream>

#include <windows.h>
#include <shlobj.h>

#include "installed_files.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::installer_test {

namespace fs = std::filesystem;

PlayerFiles::PlayerFiles() {
    fs::path settings = known_folder(FOLDERID_RoamingAppData) / L"VelmorLauncher";
    fs::path game = known_folder(FOLDERID_LocalAppData) / L"VelmorLauncher";
    fs::path profile = game / L"WebView2";
    for (const auto& folder : {settings, game, profile}) {
        // Only folders that were missing are recorded, so teardown never removes one the prefix
        // already had.
        if (!fs::exists(folder)) made_folders_.push_back(folder);
        fs::create_directories(folder);
    }
    log_ = game / L"launcher.log";
    files_ = {
        {settings / L"config.json", "{\"closeOnLaunch\":false}"},
        {settings / L"characters.json", "[{\"name\":\"Wren\"}]"},
        {game / L"client.jar", "stand-in game client"},
        {log_, "stand-in log line\n"},
        {profile / L"Local State", "{\"profile\":{}}"},
    };
    for (const auto& [path, content] : files_) std::ofstream(path, std::ios::binary) << content;
}

PlayerFiles::~PlayerFiles() {
    std::error_code ignored;
    for (const auto& [path, content] : files_) fs::remove(path, ignored);
    // Reverse order removes the profile before the game folder holding it; removing a folder that
    // is not empty fails and is ignored.
    for (auto folder = made_folders_.rbegin(); folder != made_folders_.rend(); ++folder) fs::remove(*folder, ignored);
}

std::vector<std::string> PlayerFiles::changed(Log log) const {
    std::vector<std::string> changed;
    for (const auto& [path, content] : files_) {
        // A missing file counts as changed; the log, when allowed to grow, only has to start with
        // its original content.
        bool kept = fs::exists(path) && (log == Log::AppendedTo && path == log_ ? file_bytes(path).starts_with(content)
                                                                                : file_bytes(path) == content);
        if (!kept) changed.push_back(platform::windows::utf8_path(path));
    }
    return changed;
}

}  // namespace velmor::installer_test
