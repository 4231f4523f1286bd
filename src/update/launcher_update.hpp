#pragma once

// The launcher's own new release: looked for on the site at each start, in
// the background, and fetched into the game folder by the same machinery as
// the client. The host starts a verified installer when the launcher ends
// (platform/launcher_installer.hpp); the next start tells how that went.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "update/download.hpp"

namespace velmor::update {

inline constexpr DownloadFiles launcher_installer_files{"launcher-setup.exe", "launcher-setup.exe.partial",
                                                        "launcher-setup.exe.partial.json", "launcher installer"};
// Which install the launcher started as it ended, for the next start to judge.
inline constexpr std::string_view started_install_name = "launcher-update.json";

enum class LauncherCopy {
    Installed,  // the installer's copy, which installs its own releases
    Portable,   // a copy with portable.txt, which is never replaced
};

struct LauncherUpdateSettings {
    std::string own_version;
    LauncherCopy copy = LauncherCopy::Installed;
    // The studio's public keys: a launcher release counts only when one of them signed it.
    std::vector<std::string> release_keys;
    DownloadSettings download;
};

// An installer of a newer launcher, in the game folder, whose size and
// SHA-256 are the ones its signed release names.
struct VerifiedInstaller {
    std::string version;
    std::filesystem::path path;
};

// Looks on the site for a launcher release newer than this one and, for an
// installed copy, fetches and verifies its installer. Only a release that one
// of the release keys signed, with a serial not below the highest accepted
// before, counts; a higher serial is then recorded. Every outcome but "this
// launcher is current" leaves one line in the launcher log: a refusal with its
// reason, a failed download, a newer release that a portable copy does not
// install, or an installer ready to run. An installer that is no longer newer
// than this launcher is removed.
[[nodiscard]] std::optional<VerifiedInstaller> fetch_launcher_update(const std::filesystem::path& game_folder,
                                                                     std::string_view site_url,
                                                                     const LauncherUpdateSettings& settings);

struct StartedInstall {
    std::string fromVersion;
    std::string version;
};

// Records, before the installer starts, which version it is to install.
[[nodiscard]] std::expected<void, std::string> record_started_install(const std::filesystem::path& game_folder,
                                                                      std::string_view own_version,
                                                                      const VerifiedInstaller& installer);

// Logs how an install that an earlier launcher started went, judged by the
// version now running, and forgets it. An install that did not take (killed,
// failed, or never started) is tried again by this start's check.
void report_started_install(const std::filesystem::path& game_folder, std::string_view own_version);

}  // namespace velmor::update

template <>
struct velmor::record::Schema<velmor::update::StartedInstall> {
    using T = velmor::update::StartedInstall;
    static constexpr std::string_view name = "StartedInstall";
    static constexpr auto fields = std::tuple{
        field("fromVersion", &T::fromVersion),
        field("version", &T::version),
    };
};
