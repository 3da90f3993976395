// BOOTP requests from the network: what the BOOTP server reads of one before it records it
// and tells the listening sessions, and the reply it makes of it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DeviceRecord.h"
#include "discovery/BootpRequest.h"
#include "discovery/CBootpSrv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < static_cast<std::size_t>(kBootpMinRequestSize) || size > kBootpPacketSize) return 0;
    std::vector<std::uint8_t> packet(data, data + size);
    packet.resize(kBootpPacketSize);
    std::uint8_t mac[kMacSize];
    ReadBootpMac(packet.data(), mac);
    if (!HasBootpOui(mac)) return 0;
    char connectionId[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac, connectionId, sizeof connectionId);
    DeviceRecord record;
    MakeBootpDeviceRecord(connectionId, record);
    MakeBootpReply(packet.data(), 0x0A000002);
    return 0;
}
