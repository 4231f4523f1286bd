/*
 * Runs the built launcher executable with DISPLAY and WAYLAND_DISPLAY removed from its
 * environment, sending both output streams to one temporary file. It then checks that the process
 * exits normally with EXIT_FAILURE and prints only one error line.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

TEST(LauncherProcess, EndsWithAFailureStatusAndItsMessageWhenTheWindowCannotBeCreated) {
    auto output = std::filesystem::temp_directory_path() / "velmor-launcher-no-display.txt";
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY '" VELMOR_LAUNCHER_EXECUTABLE "' --help >'" + output.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(output);

    // This fails first if the process was killed by a signal, where WEXITSTATUS would mean
    // nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_FAILURE);
    // GTK's option parsing is not offered, so --help neither prints GTK's help nor succeeds.
    EXPECT_EQ(text.str(), "error while running the application: cannot open the display\n");
}

}  // namespace
