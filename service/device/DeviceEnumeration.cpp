/*
 * Builds comma-separated lists of serial ports and PCI devices by filtering the names of a
 * directory by prefix. Both public functions share ListNames and differ only in the prefix. The
 * first matching name that does not fit ends the list, even if a later one would.
 */
#include "device/DeviceEnumeration.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSerialPrefix = "COM";
constexpr const char* kPciPrefix = "HXPCI";
constexpr char kSeparator = ',';

// The prefix in any letter case, then a digit.
bool HasPrefixAndDigit(const std::string& name, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    // Guarantees that name[length] exists: "COM" alone fails, "com3" passes. Only the name is
    // upper-cased, so the prefix must be in capitals.
    if (name.size() <= length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
    return std::isdigit(static_cast<unsigned char>(name[length])) != 0;
}

int ListNames(char* buffer, const platform::DeviceNameDirectory& names, const char* prefix)
{
    if (buffer == nullptr) return 0;
    std::memset(buffer, 0, kDeviceListSize);
    std::size_t used = 0;
    for (const platform::DeviceName& entry : names.List()) {
        const std::string name = entry.Name.substr(0, kDeviceListNameLimit);
        if (!HasPrefixAndDigit(name, prefix)) continue;
        // The buffer stays NUL-terminated for callers that treat it as text.
        if (used + name.size() + 1 >= kDeviceListSize) break;
        // COM1 and COM3 give "COM1,COM3," and a result of 10: the trailing comma counts, the NUL
        // does not.
        std::memcpy(buffer + used, name.data(), name.size());
        used += name.size();
        buffer[used++] = kSeparator;
    }
    return static_cast<int>(used);
}

}  // namespace

int EnumSerialPorts(char* buffer, const platform::DeviceNameDirectory& names)
{
    return ListNames(buffer, names, kSerialPrefix);
}

int EnumPciDevices(char* buffer, const platform::DeviceNameDirectory& names)
{
    return ListNames(buffer, names, kPciPrefix);
}
