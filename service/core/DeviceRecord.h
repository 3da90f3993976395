#pragma once
// The description of one device that every part of the service passes around: where it
// is (connection string, type, address, port), how it is treated (options) and what it
// is (model, serial number, identity reply, Ethernet handles).

#include <cstddef>
#include <cstdint>

#include "common/TervoTypes.h"
#include "core/ConnectionOptions.h"
#include "helper/TervoHelper.h"

// Connection types (DeviceRecord::Type). The family is the type with its low four bits
// cleared.
enum ConnectionType : std::uint32_t {
    CONN_ETH_UDP = 17,          // "eth:udp:address:port"
    CONN_ETH_TCP = 18,          // "eth:tcp:address:port"
    CONN_ETH_MAC = 30,          // "mac:XX:XX:XX:XX:XX:XX", a BOOTP request
    CONN_ETH_UNREACHABLE = 31,  // "eth:unreachable:address:-1", found but not answering ARP
    CONN_SERIAL_9600 = 33,      // "ser:port:9600"
    CONN_SERIAL_19200 = 34,     // "ser:port:19200"
    CONN_SERIAL_38400 = 35,     // "ser:port:38400"
    CONN_SERIAL_115200 = 36,    // "ser:port:115200"
    CONN_PCI = 48,              // "pci:device"
    CONN_NONE = 255,            // no valid connection
};

enum ConnectionFamily : std::uint32_t {
    CONN_FAMILY_ETHERNET = 0x10,
    CONN_FAMILY_SERIAL = 0x20,
    CONN_FAMILY_PCI = 0x30,
};
constexpr std::uint32_t kConnectionFamilyMask = 0xF0;

// The baud rate of a serial connection type (9600 for CONN_SERIAL_9600 ...); 0 for a type that
// is not serial.
std::uint32_t SerialBaudOfType(std::uint32_t type);
// The serial connection type of a baud rate; CONN_NONE for a rate without one.
std::uint32_t SerialTypeOfBaud(std::uint32_t baud);

inline constexpr std::uint32_t GetConnectionFamily(std::uint32_t type)
{
    return type & kConnectionFamilyMask;
}

constexpr std::size_t kConnectionStrSize = 256;
constexpr std::size_t kDeviceAddressSize = 256;
constexpr std::size_t kRevisionSize = 80;
constexpr std::int32_t kNoPort = -1;

struct DeviceRecord {
    TervoId Id = 0;                            // device connection id, 0 when none
    char Connection[kConnectionStrSize] = {};  // connection string as given, with options
    ConnectionOptions Options;
    std::uint32_t Type = CONN_NONE;
    std::uint8_t Mac[kMacSize] = {};  // zero when unknown
    // Dotted IPv4 address, serial port name or PCI device name; for "mac" strings the
    // six MAC bytes themselves, then zeros.
    char Address[kDeviceAddressSize] = {};
    std::int32_t Port = kNoPort;  // TCP or UDP port
    std::uint8_t ModelId = MODEL_UNKNOWN;
    char Model[kModelNameSize] = {};
    std::uint32_t Serial = SERIAL_UNKNOWN;
    char Revision[kRevisionSize] = {};  // identity reply without its carriage return
    std::uint8_t CommandHandle = 0;     // Ethernet handle letter for commands, 0 none
    std::uint8_t EventHandle = 0;       // Ethernet handle letter for events, 0 none
};

// Makes the record empty: the values a freshly constructed record has.
void InitDeviceRecord(DeviceRecord& record);

// Empties destination, then copies every field of source (texts cut to their width less
// one). Returns destination.
DeviceRecord& CopyDeviceRecord(DeviceRecord& destination, const DeviceRecord& source);

// Sets Model, ModelId and Revision from a controller's identity reply; only the reply's
// first line (up to its first carriage return) counts. False, leaving the record as it
// was, when there is no reply, it is shorter than 5 characters or names no model.
bool SetModelFromRevision(DeviceRecord& record, const char* reply);
