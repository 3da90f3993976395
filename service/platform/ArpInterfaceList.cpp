/*
 * Builds a table of the host's IPv4 addresses from one getifaddrs snapshot and answers lookups in
 * it. The system reports link data and IPv4 addresses as separate items, so Load first collects
 * the links and then joins each IPv4 item to its link by name. The lookups scan the table in the
 * system's order and return pointers into it, which the next Load invalidates.
 */
#include "platform/ArpInterfaceList.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

namespace platform {

namespace {

// Addresses with a label ("eth0:1") are listed under the label; the link is the part
// before the colon, which a link name itself can never contain.
std::string LinkName(const char* name)
{
    // Without a colon find gives npos and substr keeps the whole name; "eth0:1" becomes "eth0".
    std::string link(name != nullptr ? name : "");
    return link.substr(0, link.find(':'));
}

struct LinkInfo {
    std::string name;
    int index = 0;
    MacAddress mac{};
    bool hasMac = false;
};

std::vector<LinkInfo> CollectLinks(const ifaddrs* list)
{
    std::vector<LinkInfo> links;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // getifaddrs may list an interface with no address at all, hence the null test before the
        // family is read.
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
        LinkInfo info;
        info.name = LinkName(item->ifa_name);
        info.index = link->sll_ifindex;
        // Loopback also reports a 6-byte address, so length alone does not show that ARP can be
        // sent from the link.
        info.hasMac = link->sll_halen == kMacLength && (item->ifa_flags & IFF_NOARP) == 0 &&
                      (item->ifa_flags & IFF_LOOPBACK) == 0;
        if (link->sll_halen == kMacLength) std::memcpy(info.mac.data(), link->sll_addr, kMacLength);
        links.push_back(info);
    }
    return links;
}

// Gives 0 for a missing or non-IPv4 address; otherwise the bytes stay in network order.
Ipv4Address AddressOf(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET) return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

ArpInterface MakeEntry(const ifaddrs* item, const std::vector<LinkInfo>& links)
{
    ArpInterface entry;
    entry.name = LinkName(item->ifa_name);
    entry.flags = item->ifa_flags;
    entry.address = AddressOf(item->ifa_addr);
    entry.netmask = AddressOf(item->ifa_netmask);
    for (const LinkInfo& link : links) {
        if (link.name != entry.name) continue;
        entry.index = link.index;
        entry.hasMac = link.hasMac;
        if ((entry.flags & IFF_LOOPBACK) == 0) entry.mac = link.mac;
        break;
    }
    // Index 0 means that no link item matched, so the kernel is asked by name.
    if (entry.index == 0) entry.index = static_cast<int>(::if_nametoindex(entry.name.c_str()));
    return entry;
}

}  // namespace

bool ArpInterfaceList::Load(int& systemError)
{
    // Cleared before the system call, so a failed load leaves an empty table and not stale
    // addresses.
    entries_.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        systemError = errno;
        return false;
    }
    const std::vector<LinkInfo> links = CollectLinks(list);
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET)
            entries_.push_back(MakeEntry(item, links));
    }
    ::freeifaddrs(list);
    return true;
}

const ArpInterface* ArpInterfaceList::FindOwner(Ipv4Address address) const
{
    for (const ArpInterface& entry : entries_) {
        if (entry.address == address) return &entry;
    }
    return nullptr;
}

const ArpInterface* ArpInterfaceList::FindSubnet(Ipv4Address address) const
{
    for (const ArpInterface& entry : entries_) {
        if ((entry.flags & IFF_UP) == 0 || !entry.hasMac) continue;
        if ((entry.address & entry.netmask) == (address & entry.netmask)) return &entry;
    }
    return nullptr;
}

}  // namespace platform
