/*
 * Tests where the data folder lives and when it comes into being. `data_folder_path` appends
 * VelmorLauncher to the given settings base, or to "." when there is none. Reads from a folder
 * that does not exist give defaults and create nothing. The first save creates the folder, and
 * fails with the system's error text when a regular file stands in the way.
 */
#include "store/data_folder.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "support/file_test_support.hpp"

namespace velmor::store {
namespace {

class DataFolderTest : public ::testing::Test {
protected:
    velmor::testing::TemporaryFolder folder;
};

TEST_F(DataFolderTest, FirstRunReadsDefaultsWithoutCreatingAnythingUntilTheFirstSave) {
    auto base = folder.path() / "home" / ".config";
    auto data_folder = data_folder_path(base);
    EXPECT_EQ(data_folder, base / "VelmorLauncher");
    EXPECT_EQ(get_config(data_folder).closeDelay, 5);
    EXPECT_TRUE(get_characters(data_folder).empty());
    // Reading defaults leaves even home absent, so neither get_config nor get_characters creates
    // any folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "home"));

    // This save creates home, .config and VelmorLauncher, and writes characters.json alone; no
    // config.json appears.
    ASSERT_TRUE(save_characters(data_folder, {}));
    EXPECT_EQ(velmor::testing::folder_entries(data_folder), std::vector<std::string>{"characters.json"});
}

TEST_F(DataFolderTest, WithoutASettingsFolderTheFilesGoUnderTheWorkingFolder) {
    auto previous = std::filesystem::current_path();
    // The path from std::nullopt is relative, so both the call and the save run in the temporary
    // folder, and the old working folder is restored before any ASSERT can return early.
    std::filesystem::current_path(folder.path());
    auto data_folder = data_folder_path(std::nullopt);
    auto saved = save_config(data_folder, Config{true, true, 7});
    std::filesystem::current_path(previous);

    EXPECT_EQ(data_folder, std::filesystem::path(".") / "VelmorLauncher");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "VelmorLauncher" / "config.json"));
}

TEST_F(DataFolderTest, FolderThatCannotBeCreatedFailsTheSaveWithTheSystemText) {
    // base is a regular file, so creating base/VelmorLauncher under it must fail with ENOTDIR's
    // text.
    velmor::testing::write_bytes(folder.path() / "base", "a file, not a folder");
    auto data_folder = data_folder_path(folder.path() / "base");
    EXPECT_EQ(data_folder, folder.path() / "base" / "VelmorLauncher");
    EXPECT_EQ(save_config(data_folder, Config{}), std::unexpected("Not a directory (os error 20)"));
}

}  // namespace
}  // namespace velmor::store
