// Where screenshots and recordings go: the pictures folder the environment or the
// desktop's user-dirs.dirs names, with a folder of Retrace's own, else here.
#include "host/pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/rig.h"

namespace retrace::host {
namespace {

TEST(Pictures, TheUsersPicturesFolderElseTheCurrentOne) {
    const auto dir = testing::scratchDir("pictures");
    const auto config = dir / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "user-dirs.dirs")
        << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string error;

    setenv("XDG_PICTURES_DIR", (dir / "env").c_str(), 1);
    EXPECT_EQ(picturesDir(error), dir / "env" / "retrace");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "env" / "retrace"));

    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(picturesDir(error), dir / "home" / "Bilder" / "retrace");

    // The desktop's way of saying there is none: the home folder itself.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
    EXPECT_EQ(picturesDir(error), std::filesystem::current_path());
    setenv("XDG_CONFIG_HOME", (dir / "nowhere").c_str(), 1);
    EXPECT_EQ(picturesDir(error), std::filesystem::current_path());

    // A folder that cannot be made says why.
    setenv("XDG_PICTURES_DIR", "/proc/retrace-cannot", 1);
    EXPECT_TRUE(picturesDir(error).empty());
    EXPECT_NE(error.find("/proc/retrace-cannot/retrace"), std::string::npos) << error;
    unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace retrace::host
