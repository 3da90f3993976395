#pragma once
// The host's IPv4 interface addresses with what ARP needs of each: interface index, flags,
// netmask and hardware address. One entry per address, so an interface with two addresses
// appears twice.

#include <string>
#include <vector>

#include "platform/ArpResolver.h"

namespace platform {

struct ArpInterface {
    std::string name;
    int index = 0;
    unsigned flags = 0;  // IFF_UP, IFF_LOOPBACK, IFF_NOARP, ...
    Ipv4Address address = 0;
    Ipv4Address netmask = 0;
    MacAddress mac{};     // all zero for loopback
    bool hasMac = false;  // the link has a 6-byte hardware address to send ARP from
};

class ArpInterfaceList
{
public:
    // Reads the current addresses; false, with errno in systemError, when they cannot be
    // listed.
    bool Load(int& systemError);

    const std::vector<ArpInterface>& Entries() const { return entries_; }
    // The interface that holds address as its own, up or not; nullptr when none does.
    const ArpInterface* FindOwner(Ipv4Address address) const;
    // The first interface that is up, can send ARP, and whose subnet holds address.
    const ArpInterface* FindSubnet(Ipv4Address address) const;

private:
    std::vector<ArpInterface> entries_;
};

}  // namespace platform
