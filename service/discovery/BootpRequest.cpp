/*
 * Keeps a BOOTP datagram in a fixed buffer and turns it in place into its reply. The MAC read from
 * the datagram gives both the vendor check and the connection id.
 */
#include "discovery/BootpRequest.h"

#include <cstring>

#include "core/BoundedFormat.h"

void BootpRequest::SetPacket(const std::uint8_t* bytes, int size)
{
    if (bytes == nullptr || size < 1) return;
    const int kept = size < kBootpPacketSize ? size : kBootpPacketSize;
    // Cleared first, so a short retry leaves no bytes of a longer datagram behind it.
    std::memset(Packet, 0, sizeof Packet);
    std::memcpy(Packet, bytes, static_cast<std::size_t>(kept));
    // The stored size never exceeds what is stored, so a reply never reads past the packet.
    Size = static_cast<std::uint32_t>(kept);
    IdleTicks = 0;
}

void BootpRequest::Clear()
{
    std::memset(Packet, 0, sizeof Packet);
    std::memset(Mac, 0, sizeof Mac);
    std::memset(ConnectionId, 0, sizeof ConnectionId);
    // IdleTicks and Interface keep their values.
    Size = 0;
}

void ReadBootpMac(const std::uint8_t* packet, std::uint8_t* mac)
{
    std::memcpy(mac, packet + kBootpClientMacOffset, kMacSize);
}

bool HasBootpOui(const std::uint8_t* mac)
{
    return std::memcmp(mac, BOOTP_OUI, sizeof BOOTP_OUI) == 0;
}

void MakeBootpConnectionId(const std::uint8_t* mac, char* out, std::size_t size)
{
    Format256 text("%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", mac[0], mac[1], mac[2], mac[3], mac[4],
                   mac[5]);
    FormatTo(out, size, "%s:%s", "mac", text.c_str());
}

void MakeBootpReply(std::uint8_t* packet, std::uint32_t address)
{
    packet[kBootpOpOffset] = kBootpOpReply;
    std::memcpy(packet + kBootpYourAddressOffset, &address, sizeof address);
    // Clears bytes 240 to 511 whatever the request's size, so packet must be a full
    // kBootpPacketSize buffer.
    std::memset(packet + kBootpOptionsOffset, 0, kBootpPacketSize - kBootpOptionsOffset);
}
