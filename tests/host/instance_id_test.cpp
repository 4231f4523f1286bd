/*
 * Checks that instance_id gives one application id per copy of the launcher, built from its game
 * and data folders. The id for one pair of folders is taken as the reference. Each case then
 * spells a pair differently, or names another pair, and checks whether the id matches. Paths that
 * lead to the same folders must agree. Other folders, or the same two folders swapped, must
 * differ.
 */
#include <filesystem>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "host/application.hpp"
#include "support/file_test_support.hpp"

namespace velmor::host {
namespace {

TEST(InstanceId, OneCopyHasOneIdHoweverItsFoldersAreWritten) {
    velmor::testing::TemporaryFolder root;
    // The folder name holds spaces, quotes and non-ASCII bytes. A valid GApplication id allows
    // only letters, digits, underscores and hyphens between its dots, so the id cannot copy the
    // path text as it stands.
    auto game = root / "Games" / "Velmor Kvir \xC3\xA9 'x'";
    auto data = root / "config" / "VelmorLauncher";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(data);
    // The link gives a second path to the same game folder, which the cases below must resolve to
    // the same id.
    std::filesystem::create_directory_symlink(game, root / "game link");
    auto id = instance_id("com.velmor.launcher", game, data);

    // GApplication takes only ids of dot-separated names that do not begin with a digit.
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
    EXPECT_TRUE(id.starts_with("com.velmor.launcher.copy_")) << id;

    struct Case {
        const char* name;
        std::filesystem::path game_folder;
        std::filesystem::path data_folder;
        bool same_copy;
    };
    // The id must depend on which folder is the game folder and which is the data folder, not only
    // on the set of the two, as the swapped case shows.
    const Case cases[] = {
        {"a dot and a step back in the paths", game / "." / ".." / game.filename(), data / ".", true},
        {"the game folder through a symbolic link", root / "game link", data, true},
        {"a data folder not made yet, written with a step back", game, root / "config" / "x" / ".." / "VelmorLauncher",
         true},
        {"a portable copy elsewhere", root / "Elsewhere", data, false},
        {"other settings", game, root / "other config" / "VelmorLauncher", false},
        {"the two folders swapped", data, game, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(instance_id("com.velmor.launcher", c.game_folder, c.data_folder) == id, c.same_copy) << c.name;
    }
}

}  // namespace
}  // namespace velmor::host
