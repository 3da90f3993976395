#pragma once
// The host's IPv4 interface addresses, from getifaddrs. Resolving the host name is no
// substitute: on Debian it gives 127.0.1.1, an address no interface carries.

#include <cstdint>

#include <net/if.h>
#include <netinet/in.h>

struct NetInterface {
    char Name[IFNAMSIZ] = {};  // device name, without an address label (":1")
    std::uint32_t Flags = 0;   // IFF_UP, IFF_LOOPBACK, IFF_BROADCAST, ...
    sockaddr_in Address{};     // family AF_INET, port 0
    sockaddr_in Broadcast{};   // all zero when the interface has none (loopback)
    sockaddr_in Netmask{};
};

// Fills up to capacity entries, one per IPv4 address, in the system's order.
// The number filled, or -99 when the system cannot list them.
int ListNetInterfaces(NetInterface* entries, int capacity);
// The first interface among the first `limit` IPv4 addresses that carries address.
bool FindNetInterface(const in_addr& address, NetInterface& entry, int limit);
