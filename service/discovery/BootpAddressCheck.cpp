#include "discovery/BootpAddressCheck.h"

#include <cstdint>
#include <memory>

#include "net/NetInterfaces.h"
#include "net/SocketOps.h"

namespace {

// Enough for every address of a host; the list is read once per assignment.
constexpr int kOwnAddressLimit = 256;

constexpr std::uint32_t kLoopbackNet = 0x7F000000;  // 127.0.0.0/8
constexpr std::uint32_t kLoopbackMask = 0xFF000000;
constexpr std::uint32_t kMulticastNet = 0xE0000000;  // 224.0.0.0/4
constexpr std::uint32_t kMulticastMask = 0xF0000000;

bool IsSpecialAddress(std::uint32_t host)
{
    return host == INADDR_ANY || host == INADDR_BROADCAST ||
           (host & kLoopbackMask) == kLoopbackNet || (host & kMulticastMask) == kMulticastNet;
}

// Networks of 31 and 32 bits have no broadcast address of their own.
constexpr std::uint32_t kPointToPointMask = 0xFFFFFFFE;

// The broadcast address of the interface's network, whether or not one was configured.
bool IsNetworkBroadcast(const NetInterface& entry, std::uint32_t host)
{
    const std::uint32_t mask = ntohl(entry.Netmask.sin_addr.s_addr);
    if (mask == 0 || (mask & kPointToPointMask) == kPointToPointMask) return false;
    return host == (ntohl(entry.Address.sin_addr.s_addr) | ~mask);
}

// The host's own addresses and the broadcast addresses of its networks.
bool IsHostAddress(const in_addr& address)
{
    auto entries = std::make_unique<NetInterface[]>(kOwnAddressLimit);
    const int count = ListNetInterfaces(entries.get(), kOwnAddressLimit);
    for (int i = 0; i < count; ++i) {
        if (entries[i].Address.sin_addr.s_addr == address.s_addr) return true;
        if (entries[i].Broadcast.sin_addr.s_addr == address.s_addr) return true;
        if (IsNetworkBroadcast(entries[i], ntohl(address.s_addr))) return true;
    }
    return false;
}

}  // namespace

bool IsAssignableControllerAddress(const char* text, in_addr& address)
{
    in_addr parsed{};
    if (!sockets::ParseIpv4(text, parsed)) return false;
    if (IsSpecialAddress(ntohl(parsed.s_addr)) || IsHostAddress(parsed)) return false;
    address = parsed;
    return true;
}
