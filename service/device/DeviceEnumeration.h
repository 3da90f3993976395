#pragma once
// The lists of serial ports and PCI cards that the LIST command offers: every device name of
// the device-name folder that looks like "COMn" or "HXPCIn" (any letter case, n starting with
// a digit), each followed by a comma, whether or not a connection uses it.

#include <cstddef>

#include "devicelink/DeviceNameDirectory.h"

// Room of the output buffer of both lists.
constexpr std::size_t kDeviceListSize = 102400;
// A longer name is taken only up to this many characters.
constexpr std::size_t kDeviceListNameLimit = 1023;

// Writes "COM1,COM10," into buffer (kDeviceListSize bytes, cleared first): the bytes written.
int EnumSerialPorts(char* buffer,
                    const platform::DeviceNameDirectory& names = platform::DeviceNameDirectory());
// Writes "HXPCI0,HXPCI1," into buffer (kDeviceListSize bytes, cleared first): the bytes written.
int EnumPciDevices(char* buffer,
                   const platform::DeviceNameDirectory& names = platform::DeviceNameDirectory());
