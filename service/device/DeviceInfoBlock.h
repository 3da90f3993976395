#pragma once
// The summary of a device that clients receive (as a DeviceInfoRecord on the wire). The
// record's type, MAC, address and port are not carried: a client reads them from the
// connection string.

#include <cstdint>

#include "common/DeviceInfoRecord.h"
#include "core/DeviceRecord.h"

// The byte every block carries between the interface address and the option flags.
constexpr std::uint8_t kDeviceInfoMarker = 64;
constexpr std::int16_t kNoListIndex = -1;

struct DeviceInfoBlock {
    std::int16_t ListIndex = kNoListIndex;  // the device's LIST index, -1 when not numbered
    TervoId Id = 0;                         // device connection id
    char Connection[kConnectionStrSize] = {};
    std::uint8_t ModelId = MODEL_UNKNOWN;
    char Model[kModelNameSize] = {};
    char Revision[kRevisionSize] = {};
    std::uint32_t Serial = SERIAL_UNKNOWN;
    std::uint32_t InterfaceAddress = 0;  // interface that heard a BOOTP request, else 0
    std::uint8_t Marker = kDeviceInfoMarker;
    std::uint8_t Silent = 0;  // the options, each 0 or 1
    std::uint8_t DataRecord = 1;
    std::uint8_t Interrupt = 1;
    std::uint8_t Message = 1;
    std::uint8_t CommandHandle = 0;
    std::uint8_t EventHandle = 0;
};

// Clears block and fills it from record (list index -1, interface address 0). Returns block.
DeviceInfoBlock& GetDeviceInfoRecord(const DeviceRecord& record, DeviceInfoBlock& block);
// The block as the record that goes on the wire (list index -1 becomes NO_LIST_INDEX).
tervo::DeviceInfoFields ToDeviceInfoFields(const DeviceInfoBlock& block);
