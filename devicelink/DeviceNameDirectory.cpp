/*
 * Maps device names to filesystem paths, either from the entries of one folder or, when that
 * folder does not exist, from the serial ttys listed in sysfs. Listing and resolving both test for
 * the folder on every call and keep no cache, so creating or removing it switches the source at
 * once. The two sources are never mixed: an existing but empty folder yields no names at all.
 * Names from callers and from the folder pass the same plain-name check before they become part of
 * a path.
 */
#include "devicelink/DeviceNameDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr std::size_t kMaxDeviceNameLength = 255;
constexpr const char* kDefaultSubfolder = "tervo/devices";
constexpr const char* kDevFolder = "/dev/";
constexpr const char* kDerivedPrefix = "COM";
// The serial tty families, in the order their ports are numbered.
constexpr const char* kSerialFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
// A 16550-style port slot that the kernel keeps without hardware reports this UART type.
constexpr const char* kNoUartType = "0";

bool IsPlainCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
}

// Uses lstat, so a symlink counts as present even when its target is gone, such as a port whose
// adapter is unplugged.
bool PathExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Returns entries in readdir order, which is unspecified, and includes "." and ".."; callers
// filter and sort. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// The family index and port number of a serial tty name, false for any other tty.
bool SerialTtyKey(const std::string& name, std::size_t& family, unsigned long& number)
{
    for (std::size_t i = 0; i < sizeof(kSerialFamilies) / sizeof(kSerialFamilies[0]); ++i) {
        const std::size_t length = std::strlen(kSerialFamilies[i]);
        if (name.size() <= length || name.compare(0, length, kSerialFamilies[i]) != 0) continue;
        const std::string digits = name.substr(length);
        // Rejects names that merely share a prefix: "ttySAC0" leaves "AC0" after "ttyS" and is no
        // match.
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        family = i;
        number = std::strtoul(digits.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

// A tty with hardware behind it: it has a device, and a port slot that reports a UART
// type reports a real one.
bool HasHardware(const std::string& ttyFolder)
{
    if (!PathExists(ttyFolder + "/device")) return false;
    std::ifstream type(ttyFolder + "/type");
    std::string value;
    // Ttys without a readable type value fall through and count as real on the strength of their
    // device entry alone.
    if (type >> value) return value != kNoUartType;
    return true;
}

}  // namespace

bool IsPlainDeviceName(const char* name)
{
    if (name == nullptr || name[0] == '\0') return false;
    const std::size_t length = std::strlen(name);
    if (length > kMaxDeviceNameLength) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::all_of(name, name + length, IsPlainCharacter);
}

DeviceNameDirectory::DeviceNameDirectory() : DeviceNameDirectory(FolderFromEnvironment()) {}

DeviceNameDirectory::DeviceNameDirectory(std::string folder, std::string ttyClass)
    : folder_(std::move(folder)), ttyClass_(std::move(ttyClass))
{}

std::string DeviceNameDirectory::FolderFromEnvironment()
{
    const char* named = std::getenv(kDeviceDirVariable);
    if (named != nullptr && named[0] != '\0') return named;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification requires, and
    // HOME is tried next.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/" + kDefaultSubfolder;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/" + kDefaultSubfolder;
}

bool DeviceNameDirectory::FolderExists() const
{
    struct stat info {};
    // stat follows links, so the folder may itself be a symlink to a directory.
    return stat(folder_.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<DeviceName> DeviceNameDirectory::List() const
{
    return FolderExists() ? ListFolder() : DeriveSerialNames();
}

bool DeviceNameDirectory::Resolve(const char* name, std::string& path) const
{
    path.clear();
    if (!IsPlainDeviceName(name)) return false;
    if (FolderExists()) {
        const std::string candidate = folder_ + "/" + name;
        if (!PathExists(candidate)) return false;
        path = candidate;
        return true;
    }
    for (const DeviceName& entry : DeriveSerialNames()) {
        if (entry.Name != name) continue;
        path = entry.Path;
        return true;
    }
    return false;
}

std::vector<DeviceName> DeviceNameDirectory::ListFolder() const
{
    std::vector<DeviceName> names;
    for (const std::string& name : FolderEntries(folder_))
        if (IsPlainDeviceName(name.c_str())) names.push_back({name, folder_ + "/" + name});
    // Plain string order, so "COM10" comes before "COM2".
    std::sort(names.begin(), names.end(),
              [](const DeviceName& a, const DeviceName& b) { return a.Name < b.Name; });
    return names;
}

std::vector<DeviceName> DeviceNameDirectory::DeriveSerialNames() const
{
    struct Port {
        std::size_t Family;
        unsigned long Number;
        std::string Name;
    };
    std::vector<Port> ports;
    for (const std::string& name : FolderEntries(ttyClass_)) {
        Port port{0, 0, name};
        if (!SerialTtyKey(name, port.Family, port.Number)) continue;
        if (!HasHardware(ttyClass_ + "/" + name)) continue;
        ports.push_back(port);
    }
    // Numbers compare as integers, which puts ttyUSB2 before ttyUSB10.
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        return a.Family != b.Family ? a.Family < b.Family : a.Number < b.Number;
    });
    // Numbering follows position, not the tty's own number: ttyS0, ttyS4 and ttyUSB0 become COM1,
    // COM2 and COM3. If ttyS4 disappears, ttyUSB0 becomes COM2, so a derived name is stable only
    // while the set of ports is.
    std::vector<DeviceName> names;
    for (std::size_t i = 0; i < ports.size(); ++i)
        names.push_back({kDerivedPrefix + std::to_string(i + 1), kDevFolder + ports[i].Name});
    return names;
}

}  // namespace platform
