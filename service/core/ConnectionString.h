#pragma once
// Connection strings name a controller: a transport, an address and a port or baud rate
// joined by colons, optionally followed by option words after a blank:
//
//     eth:tcp:192.168.1.10:23 -droff      eth:udp:10.0.0.5:-1      ser:COM3:115200
//     pci:HXPCI0                          mac:02:54:56:24:30:39    eth:unreachable:10.0.0.7:-1
//
// The transport and the "tcp"/"udp" part are read without regard to letter case; the
// option words are not.

#include <cstdint>

#include "core/ConnectionOptions.h"
#include "core/DeviceRecord.h"

// Fills record (emptied first) from a connection string. A string that does not name a
// device leaves Type CONN_NONE; most such strings also leave Connection empty.
void ParseConnectionStr(DeviceRecord& record, const char* text);

// Builds the connection string of a device of this type and address into out
// (kConnectionStrSize bytes, cleared first), with the port -1 for Ethernet types and the
// option words of options appended. A type without a string form leaves out empty.
// Resets options to the defaults afterwards. Returns out.
char* MakeConnectionStr(char* out, std::uint32_t type, const char* address,
                        ConnectionOptions& options);

// True when the record and the connection string name the same device: same family and
// the same address, letter case ignored (so the TCP and UDP strings of one IP address
// match). Never true for a record without a type or for unreachable Ethernet devices.
bool IsSameDevice(const DeviceRecord& record, const char* text);
