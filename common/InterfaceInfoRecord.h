#pragma once
// The record that describes one network interface on which the BOOTP server listens: the data
// of EVT_NET_INTERFACE.

#include <cstdint>
#include <cstring>

#include "common/TaggedFields.h"

namespace tervo {

constexpr int kInterfaceInfoBufferSize = 450;
constexpr std::size_t kInterfaceTextSize = 32;

struct InterfaceInfoFields {
    // The OS's 32-bit address value (in_addr::s_addr), written like any other 32-bit field, so on
    // a little-endian host 192.168.1.5 travels as 5, 1, 168, 192: readers rely on that.
    std::uint32_t Address = 0;
    char AddressText[kInterfaceTextSize] = {};  // the same address, dotted
    char NetMask[kInterfaceTextSize] = {};      // dotted
    char Broadcast[kInterfaceTextSize] = {};    // dotted
};

// Writes the record into buffer (cleared first). Returns its length; -1 when there is no
// buffer, size is below 1, or a field did not fit.
inline int EncodeInterfaceInfo(std::uint8_t* buffer, int size, const InterfaceInfoFields& nic)
{
    if (buffer == nullptr || size < 1) return kTagFailed;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    int position = EncodeU32(buffer, size, 0, nic.Address);
    position = EncodeText(buffer, size, position, nic.AddressText);
    position = EncodeText(buffer, size, position, nic.NetMask);
    position = EncodeText(buffer, size, position, nic.Broadcast);
    return EncodeEnd(buffer, size, position);
}

// Reads the record. False when any field is missing or does not fit; nic is then unchanged.
inline bool DecodeInterfaceInfo(const std::uint8_t* payload, int size, InterfaceInfoFields& nic)
{
    InterfaceInfoFields read;
    int position = ReadTagU32(payload, size, 0, read.Address);
    position = ReadTagText(payload, size, position, read.AddressText);
    position = ReadTagText(payload, size, position, read.NetMask);
    position = ReadTagText(payload, size, position, read.Broadcast);
    if (position < 0) return false;
    nic = read;
    return true;
}

}  // namespace tervo
