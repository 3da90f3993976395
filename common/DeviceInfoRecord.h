#pragma once
// The record that describes one device to a client: the data of EVT_DEVICE_FOUND and
// EVT_DHCP_REQUEST and the binary answer to INFO DEVICE.

#include <cstdint>
#include <cstring>

#include "common/TaggedFields.h"
#include "common/TervoTypes.h"

namespace tervo {

constexpr int kDeviceInfoEventBufferSize = 450;   // as an event's data
constexpr int kDeviceInfoReplyBufferSize = 5120;  // as the answer to INFO DEVICE
constexpr std::size_t kDeviceConnectionSize = 256;
constexpr std::size_t kDeviceModelSize = 32;
constexpr std::size_t kDeviceRevisionSize = 80;

constexpr std::uint16_t NO_LIST_INDEX = 0xFFFF;
constexpr std::uint32_t SERIAL_UNKNOWN = 0xFFFFFFFF;
constexpr std::uint8_t DEVICE_INFO_MARKER = 64;

struct DeviceInfoFields {
    std::uint16_t ListIndex = NO_LIST_INDEX;      // index in the session's LIST table
    TervoId Id = 0;                               // device connection, 0 when none
    char Connection[kDeviceConnectionSize] = {};  // connection string, options included
    std::uint8_t ModelId = 0;                     // 0 when unknown
    char Model[kDeviceModelSize] = {};            // model name
    char Revision[kDeviceRevisionSize] = {};      // the controller's identity reply
    std::uint32_t Serial = SERIAL_UNKNOWN;
    // For a BOOTP request the address of the interface that heard it, as the OS's 32-bit address
    // value (in_addr::s_addr); 0 otherwise. Written like any other 32-bit field, so on a
    // little-endian host the octets travel last one first: readers rely on that.
    std::uint32_t InterfaceAddress = 0;
    std::uint8_t Marker = DEVICE_INFO_MARKER;  // always 64
    bool Silent = false;                       // "-s"
    bool DataRecord = true;                    // data records on
    bool Interrupt = true;                     // interrupts on
    bool Message = true;                       // messages on
    std::uint8_t CommandHandle = 0;            // Ethernet handle letter for commands, 0 when none
    std::uint8_t EventHandle = 0;              // Ethernet handle letter for unsolicited output
};

// Writes the record into buffer (cleared first). Returns its length; -1 when there is no
// buffer, size is below 1, or a field did not fit.
inline int EncodeDeviceInfo(std::uint8_t* buffer, int size, const DeviceInfoFields& device)
{
    if (buffer == nullptr || size < 1) return kTagFailed;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    int position = EncodeU16(buffer, size, 0, device.ListIndex);
    position = EncodeU16(buffer, size, position, device.Id);
    position = EncodeText(buffer, size, position, device.Connection);
    position = EncodeU8(buffer, size, position, device.ModelId);
    position = EncodeText(buffer, size, position, device.Model);
    position = EncodeText(buffer, size, position, device.Revision);
    position = EncodeU32(buffer, size, position, device.Serial);
    position = EncodeU32(buffer, size, position, device.InterfaceAddress);
    position = EncodeU8(buffer, size, position, device.Marker);
    position = EncodeU8(buffer, size, position, device.Silent ? 1 : 0);
    position = EncodeU8(buffer, size, position, device.DataRecord ? 1 : 0);
    position = EncodeU8(buffer, size, position, device.Interrupt ? 1 : 0);
    position = EncodeU8(buffer, size, position, device.Message ? 1 : 0);
    position = EncodeU8(buffer, size, position, device.CommandHandle);
    position = EncodeU8(buffer, size, position, device.EventHandle);
    return EncodeEnd(buffer, size, position);
}

// Reads the record. False when any field is missing or does not fit; device is then unchanged.
// An option byte reads as on when it is not 0.
inline bool DecodeDeviceInfo(const std::uint8_t* payload, int size, DeviceInfoFields& device)
{
    DeviceInfoFields read;
    std::uint8_t silent = 0, dataRecord = 0, interrupt = 0, message = 0;
    int position = ReadTagU16(payload, size, 0, read.ListIndex);
    position = ReadTagU16(payload, size, position, read.Id);
    position = ReadTagText(payload, size, position, read.Connection);
    position = ReadTagU8(payload, size, position, read.ModelId);
    position = ReadTagText(payload, size, position, read.Model);
    position = ReadTagText(payload, size, position, read.Revision);
    position = ReadTagU32(payload, size, position, read.Serial);
    position = ReadTagU32(payload, size, position, read.InterfaceAddress);
    position = ReadTagU8(payload, size, position, read.Marker);
    position = ReadTagU8(payload, size, position, silent);
    position = ReadTagU8(payload, size, position, dataRecord);
    position = ReadTagU8(payload, size, position, interrupt);
    position = ReadTagU8(payload, size, position, message);
    position = ReadTagU8(payload, size, position, read.CommandHandle);
    position = ReadTagU8(payload, size, position, read.EventHandle);
    if (position < 0) return false;
    read.Silent = silent != 0;
    read.DataRecord = dataRecord != 0;
    read.Interrupt = interrupt != 0;
    read.Message = message != 0;
    device = read;
    return true;
}

}  // namespace tervo
