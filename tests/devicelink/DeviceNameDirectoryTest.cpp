// Device names: which names are plain, the folder's entries, and the COMn names derived from
// the system's serial ttys when there is no folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "devicelink/DeviceNameDirectory.h"

namespace {

namespace fs = std::filesystem;

class DeviceNameDirectoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "DeviceNamesXXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so the pattern must be writable and holds
        // the real path only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // remove_all deletes symbolic links without following them, so the "device" links back to
        // root_ cause no loop and /dev/null is left alone. The error code keeps a failed removal
        // from throwing.
        fs::remove_all(root_, ignored);
    }
    // A sysfs tty entry; with a device link when hardware, with a type file when type is set.
    void AddTty(const std::string& name, bool hardware, const char* type = nullptr)
    {
        const fs::path tty = root_ / "class" / name;
        fs::create_directories(tty);
        // root_ serves as the link's target only because it is a folder that is sure to exist.
        if (hardware) fs::create_directory_symlink(root_, tty / "device");
        if (type != nullptr) std::ofstream(tty / "type") << type << "\n";
    }

    fs::path root_;
};

TEST(PlainDeviceName, OnlyPlainNamesPass)
{
    struct Case {
        const char* Name;
        bool Plain;
    };
    // Dots may stand inside a name, but "." and ".." would lead to the folder itself or its parent
    // once joined to its path.
    const Case cases[] = {
        {"COM3", true},         {"HXPCI0", true},   {"my_port-1.a", true},
        {nullptr, false},       {"", false},        {".", false},
        {"..", false},          {"../COM3", false}, {"a/b", false},
        {"/dev/ttyS0", false},  {"COM 3", false},   {"COM3\n", false},
        {"\\\\.\\COM3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsPlainDeviceName(c.Name), c.Plain) << (c.Name ? c.Name : "(null)");
    // One character more than the 255 that a Linux file name may have.
    EXPECT_FALSE(platform::IsPlainDeviceName(std::string(256, 'a').c_str()));
}

TEST_F(DeviceNameDirectoryTest, FolderEntriesAreListedSortedAndResolvedByPlainNameOnly)
{
    const fs::path folder = root_ / "devices";
    fs::create_directory(folder);
    fs::create_symlink("/dev/null", folder / "COM3");
    std::ofstream(folder / "HXPCI0").put('x');
    // The file really exists beside the folder, so "../secret" below can only be refused for its
    // form, not because nothing is there.
    std::ofstream(root_ / "secret").put('x');
    platform::DeviceNameDirectory names(folder.string(), (root_ / "class").string());
    ASSERT_TRUE(names.FolderExists());

    const auto list = names.List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "COM3");
    EXPECT_EQ(list[1].Name, "HXPCI0");

    std::string path;
    EXPECT_TRUE(names.Resolve("COM3", path));
    // The result is the entry's own path in the folder, not the /dev/null its link points to.
    EXPECT_EQ(path, (folder / "COM3").string());
    EXPECT_FALSE(names.Resolve("COM4", path));
    EXPECT_FALSE(names.Resolve("../secret", path));
    EXPECT_FALSE(names.Resolve("..", path));
    // path still held COM3's path after the first call, so a failed Resolve has to clear it.
    EXPECT_TRUE(path.empty());
}

TEST_F(DeviceNameDirectoryTest, WithoutTheFolderSerialTtysBecomeComNamesInAStableOrder)
{
    // An entry without a type file still counts; it is the type 0 of ttyS3 that rules an entry
    // out.
    AddTty("ttyUSB1", true);
    AddTty("ttyS10", true, "4");
    AddTty("ttyS2", true, "4");
    AddTty("ttyS3", true, "0");  // a slot without a UART
    AddTty("ttyACM0", true);
    AddTty("tty1", false);
    AddTty("ttyS4", false);
    platform::DeviceNameDirectory names((root_ / "absent").string(), (root_ / "class").string());
    ASSERT_FALSE(names.FolderExists());

    const auto list = names.List();
    ASSERT_EQ(list.size(), 4u);
    // ttyS names come first, then ttyUSB, then ttyACM, and numbers compare as numbers: plain text
    // order would put ttyS10 before ttyS2. The COM numbers are given after ttyS3, tty1 and ttyS4
    // have dropped out, so they have no gaps.
    const char* expected[][2] = {{"COM1", "/dev/ttyS2"},
                                 {"COM2", "/dev/ttyS10"},
                                 {"COM3", "/dev/ttyUSB1"},
                                 {"COM4", "/dev/ttyACM0"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].Name, expected[i][0]);
        EXPECT_EQ(list[i].Path, expected[i][1]);
    }
    std::string path;
    EXPECT_TRUE(names.Resolve("COM3", path));
    EXPECT_EQ(path, "/dev/ttyUSB1");
    EXPECT_FALSE(names.Resolve("COM5", path));
}

TEST(DeviceNameFolder, EnvironmentNamesTheFolder)
{
    ASSERT_EQ(setenv(platform::kDeviceDirVariable, "/tmp/some/devices", 1), 0);
    EXPECT_EQ(platform::DeviceNameDirectory::FolderFromEnvironment(), "/tmp/some/devices");
    // With the variable unset, the folder is derived from XDG_CONFIG_HOME with "tervo/devices"
    // added, whereas the variable's own value is taken as it stands.
    ASSERT_EQ(unsetenv(platform::kDeviceDirVariable), 0);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/cfg", 1), 0);
    EXPECT_EQ(platform::DeviceNameDirectory::FolderFromEnvironment(), "/cfg/tervo/devices");
}

}  // namespace
