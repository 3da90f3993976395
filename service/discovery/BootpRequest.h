#pragma once
// One controller that asked for an address by BOOTP and has not been answered yet, and the
// few places of a BOOTP datagram that the server reads or changes. Everything else in the
// datagram goes back to the controller exactly as it came.

#include <cstddef>
#include <cstdint>

#include "core/IntrusiveList.h"
#include "helper/TervoHelper.h"

// Shorter datagrams carry no complete BOOTP header and are not requests.
constexpr int kBootpMinRequestSize = 240;
// What a request is kept in; longer datagrams are cut to this.
constexpr int kBootpPacketSize = 512;
constexpr std::size_t kBootpConnectionIdSize = 256;

constexpr std::size_t kBootpOpOffset = 0;
constexpr std::size_t kBootpTransactionOffset = 4;   // xid: the same in every retry of a request
constexpr std::size_t kBootpYourAddressOffset = 16;  // yiaddr
constexpr std::size_t kBootpClientMacOffset = 28;    // chaddr
constexpr std::size_t kBootpOptionsOffset = 240;     // after the magic cookie
constexpr std::uint8_t kBootpOpReply = 2;

constexpr std::uint16_t kBootpServerPort = 67;
constexpr std::uint16_t kBootpClientPort = 68;

struct BootpRequest : ListLinks<BootpRequest> {
    char ConnectionId[kBootpConnectionIdSize] = {};  // "mac:XX:XX:XX:XX:XX:XX"
    std::uint8_t Mac[kMacSize] = {};
    std::uint8_t Packet[kBootpPacketSize] = {};  // the last request; the reply is built here
    std::uint32_t Size = 0;                      // bytes of Packet in use
    std::uint32_t IdleTicks = 0;                 // watchdog ticks since the last request
    std::uint32_t Interface = 0;                 // address (network order) that heard it

    // Keeps min(size, kBootpPacketSize) bytes of a new request and restarts the idle count.
    // Nothing happens for a size below 1 or no bytes.
    void SetPacket(const std::uint8_t* bytes, int size);
    // Forgets the packet, the MAC and the connection id.
    void Clear();
};

// The client's MAC address of a datagram of at least kBootpMinRequestSize bytes.
void ReadBootpMac(const std::uint8_t* packet, std::uint8_t* mac);
// True when the MAC begins with the controllers' vendor prefix.
bool HasBootpOui(const std::uint8_t* mac);
// The connection id of a MAC: "mac:" and the MAC in upper-case hexadecimal pairs.
void MakeBootpConnectionId(const std::uint8_t* mac, char* out, std::size_t size);
// Turns a stored request into the reply that gives the controller address (network order):
// op becomes reply, yiaddr the address, and the options area is cleared.
void MakeBootpReply(std::uint8_t* packet, std::uint32_t address);
