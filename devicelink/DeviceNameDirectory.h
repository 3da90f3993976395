#pragma once
// Where the service's device names ("COM3", "HXPCI0") live on Linux: one folder, like the
// drive folder of a Windows compatibility layer, in which every entry is named as clients
// name the device. A serial port is a symlink to its tty ("COM3 -> /dev/ttyUSB0"); a PCI
// card of the stand-in driver is the Unix-domain socket its card serves.
//
// The folder is named by TERVO_DEVICE_DIR; without it, $XDG_CONFIG_HOME/tervo/devices, and
// without that ~/.config/tervo/devices. The names are configuration the user keeps, hence a
// configuration folder.
//
// A name is used only when it is plain [A-Za-z0-9_.-]+ (and not "." or ".."), so a connection
// string can never reach a path outside the folder. When the folder does not exist, the
// serial ports are still offered: the system's serial devices are numbered COM1, COM2, ...
// in a stable order (ttyS before ttyUSB before ttyACM, each by its number; ttyS ports the
// kernel reserved without a UART behind them are skipped).

#include <string>
#include <vector>

namespace platform {

// Environment variable naming the device-name folder.
constexpr const char* kDeviceDirVariable = "TERVO_DEVICE_DIR";
// Where the kernel lists the ttys it knows.
constexpr const char* kSystemTtyClass = "/sys/class/tty";

// One device name and the path it stands for.
struct DeviceName {
    std::string Name;  // "COM3"
    std::string Path;  // "/home/u/.config/tervo/devices/COM3" or, derived, "/dev/ttyS2"
};

// True for a plain device name: [A-Za-z0-9_.-]+, neither "." nor "..", at most 255 bytes.
bool IsPlainDeviceName(const char* name);

class DeviceNameDirectory
{
public:
    // The folder of the environment (see above), the system's ttys from sysfs.
    DeviceNameDirectory();
    // A given folder, and the sysfs tty class folder to derive COMn names from.
    explicit DeviceNameDirectory(std::string folder, std::string ttyClass = kSystemTtyClass);

    const std::string& Folder() const { return folder_; }
    // Whether the folder exists (otherwise the COMn names are derived).
    bool FolderExists() const;

    // Every device name, sorted by name in the folder, in the derived order without it.
    // Entries whose names are not plain are left out.
    std::vector<DeviceName> List() const;
    // The path behind a name; false when the name is not plain or names nothing.
    bool Resolve(const char* name, std::string& path) const;

    // The folder named by the environment, or the default.
    static std::string FolderFromEnvironment();

private:
    std::vector<DeviceName> ListFolder() const;
    std::vector<DeviceName> DeriveSerialNames() const;

    std::string folder_;    // the device-name folder
    std::string ttyClass_;  // sysfs tty class folder
};

}  // namespace platform
