/*
 * Tests how the launcher picks its folders and its context. launcher_folders works from an
 * executable path, a settings base and a data base, and the test checks both portable and
 * installed layouts. The platform's XDG lookups are tested against controlled environment
 * variables, and launcher_context is tested for this very test binary. ScopedEnvironment changes
 * variables for one scope and restores them when it ends. An optional test confirms that a build
 * for the local site trusts its local release key.
 */
#include "host/launcher_setup.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/build_settings.hpp"
#include "host/release_keys.hpp"
#include "platform/paths.hpp"
#include "support/file_test_support.hpp"

namespace velmor::host {
namespace {

using Folders = std::vector<std::filesystem::path>;

// Sets or unsets environment variables for one scope, restoring them after.
class ScopedEnvironment {
public:
    // Saves the variable's value before it is changed. If the same name is set twice, the second
    // save records the first new value, and the reverse restore still ends on the original.
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        // The old text is copied because setenv may free or reuse the memory that getenv pointed
        // to.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restoring in reverse puts back the earliest saved value last, so a name set several times
    // gets its original value.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

private:
    // Names are kept as pointers, so they must outlive the object; the callers here pass string
    // literals.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(LauncherFolders, PortableCopyKeepsTheGameBesideItselfAndAnInstalledOneInTheDataHome) {
    velmor::testing::TemporaryFolder root;
    auto portable = root / "portable copy";
    auto installed = root / "usr" / "bin";
    auto share = root / "home" / ".local" / "share";
    auto settings = root / "home" / ".config";
    // The empty portable.txt beside the executable makes this folder a portable copy in the cases
    // below.
    velmor::testing::write_bytes(portable / "portable.txt", "");
    std::filesystem::create_directories(installed);

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> executable;
        std::optional<std::filesystem::path> data_base;
        std::filesystem::path game_folder;
        Folders java_runtime_folders;
        bool portable;
    };
    // In every case the data folder stays under the settings base. An installed copy keeps its
    // game in the data home and searches it first, then the executable's folder, for a Java
    // runtime. Without a data home, the game folder falls back to the relative "./VelmorLauncher".
    // An unknown or folderless executable, or one already inside the game folder, adds no second
    // runtime folder.
    const Case cases[] = {
        {"portable", portable / "velmor-launcher", share, portable, {portable}, true},
        {"portable without a data home", portable / "velmor-launcher", std::nullopt, portable, {portable}, true},
        {"installed",
         installed / "velmor-launcher",
         share,
         share / "VelmorLauncher",
         {share / "VelmorLauncher", installed},
         false},
        {"installed without a data home",
         installed / "velmor-launcher",
         std::nullopt,
         "./VelmorLauncher",
         {"./VelmorLauncher", installed},
         false},
        {"executable unknown", std::nullopt, share, share / "VelmorLauncher", {share / "VelmorLauncher"}, false},
        {"executable without a folder",
         "velmor-launcher",
         share,
         share / "VelmorLauncher",
         {share / "VelmorLauncher"},
         false},
        {"executable inside the game folder, unmarked",
         share / "VelmorLauncher" / "velmor-launcher",
         share,
         share / "VelmorLauncher",
         {share / "VelmorLauncher"},
         false},
    };
    for (const auto& c : cases) {
        auto folders = launcher_folders(c.executable, settings, c.data_base);
        EXPECT_EQ(folders.data_folder, settings / "VelmorLauncher") << c.name;
        EXPECT_EQ(folders.game_folder, c.game_folder) << c.name;
        EXPECT_EQ(folders.java_runtime_folders, c.java_runtime_folders) << c.name;
        EXPECT_EQ(folders.portable, c.portable) << c.name;
    }
    // The root itself is a temporary folder, and home is never created, so no case wrote to disk.
    EXPECT_FALSE(std::filesystem::exists(root / "home")) << "choosing the folders creates none";
}

TEST(LauncherFolders, XdgBaseFoldersCountOnlyWhenAbsolute) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> home;
        std::optional<std::filesystem::path> data_base;
        std::optional<std::filesystem::path> settings_base;
    };
    // The same value goes into both XDG variables. An absolute value is used as it is. An unset,
    // empty or relative value falls back to HOME/.local/share and HOME/.config. With no absolute
    // HOME either, both lookups give nothing.
    const Case cases[] = {
        {"/srv/xdg", "/home/player", "/srv/xdg", "/srv/xdg"},
        {std::nullopt, "/home/player", "/home/player/.local/share", "/home/player/.config"},
        {"", "/home/player", "/home/player/.local/share", "/home/player/.config"},
        {"relative/xdg", "/home/player", "/home/player/.local/share", "/home/player/.config"},
        {"/srv/xdg", std::nullopt, "/srv/xdg", "/srv/xdg"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"relative/xdg", "relative/home", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new scope in each pass restores the environment before the next case sets it again.
        ScopedEnvironment environment;
        environment.set("XDG_DATA_HOME", c.variable);
        environment.set("XDG_CONFIG_HOME", c.variable);
        environment.set("HOME", c.home);
        auto label = c.variable.value_or("<unset>") + ", HOME " + c.home.value_or("<unset>");
        EXPECT_EQ(platform::user_data_base(), c.data_base) << label;
        EXPECT_EQ(platform::user_settings_base(), c.settings_base) << label;
    }
}

TEST(LauncherFolders, ThisUnmarkedBuildOfTheTestsIsAnInstalledCopy) {
    velmor::testing::TemporaryFolder root;
    ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", (root / "data").string());
    environment.set("XDG_CONFIG_HOME", (root / "config").string());

    // The XDG variables point into the temporary root, so the folders the context chooses can be
    // predicted here.
    auto context = launcher_context();
    auto executable_folder = platform::executable_path().value().parent_path();
    // The test binary's folder must lack the portable marker, or the expectations below would
    // describe the wrong layout.
    ASSERT_FALSE(std::filesystem::exists(executable_folder / portable_marker_name));
    EXPECT_EQ(context.data_folder, root / "config" / "VelmorLauncher");
    EXPECT_EQ(context.game_folder, root / "data" / "VelmorLauncher");
    EXPECT_EQ(context.java_runtime_folders, (Folders{root / "data" / "VelmorLauncher", executable_folder}));
    EXPECT_EQ(context.site_url, build::site_url);
    EXPECT_EQ(context.data_host, build::data_host);
    // No certificate authorities are set for this context, so the field is empty.
    EXPECT_EQ(context.certificate_authorities, std::nullopt);
    EXPECT_EQ(context.release_keys, std::vector<std::string>(build::release_keys.begin(), build::release_keys.end()));
    // Building the context creates nothing under the root.
    EXPECT_EQ(velmor::testing::folder_entries(root.path()), std::vector<std::string>{});
}

#ifdef VELMOR_LOCAL_RELEASE_PUBLIC_KEY
// Built for the local site, the launcher checks the signature its demo client was published with.
TEST(LauncherContext, ABuildForTheLocalSiteTrustsTheKeyThatSignedItsDemoClient) {
    std::string local_key = velmor::testing::read_bytes(VELMOR_LOCAL_RELEASE_PUBLIC_KEY);
    while (!local_key.empty() && local_key.back() == '\n') local_key.pop_back();
    EXPECT_EQ(local_key.size(), 88u);
    const auto keys = launcher_context().release_keys;
    // Only membership is checked, so the local key may sit anywhere among the other release keys.
    EXPECT_NE(std::ranges::find(keys, local_key), keys.end());
}
#endif

}  // namespace
}  // namespace velmor::host
