/*
 * Turns the system's linked list of interface addresses into NetInterface entries and looks one up
 * by its address. FindNetInterface has ListNetInterfaces fill a temporary array and scans that, so
 * an address beyond the first limit IPv4 entries counts as not found.
 */
#include "net/NetInterfaces.h"

#include <cstring>
#include <memory>

#include <ifaddrs.h>

#include "common/ResultCodes.h"

namespace {

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

sockaddr_in Ipv4Of(const sockaddr* address)
{
    sockaddr_in result{};
    if (address != nullptr && address->sa_family == AF_INET) {
        std::memcpy(&result, address, sizeof result);
        result.sin_port = 0;
        std::memset(result.sin_zero, 0, sizeof result.sin_zero);
    }
    return result;
}

// Labels ("eth0:1") name addresses, not devices; a device name never holds ':'.
void CopyDeviceName(const char* label, char (&name)[IFNAMSIZ])
{
    // "eth0:1" gives "eth0". At most 15 characters are taken, which leaves room for the terminator
    // in the 16 bytes of IFNAMSIZ.
    std::size_t length = 0;
    while (label != nullptr && label[length] != '\0' && label[length] != ':' &&
           length + 1 < IFNAMSIZ)
        ++length;
    std::memcpy(name, label, length);
    name[length] = '\0';
}

void FillEntry(const ifaddrs& item, NetInterface& entry)
{
    entry = NetInterface{};
    CopyDeviceName(item.ifa_name, entry.Name);
    entry.Flags = item.ifa_flags;
    entry.Address = Ipv4Of(item.ifa_addr);
    entry.Netmask = Ipv4Of(item.ifa_netmask);
    // ifa_broadaddr shares its storage with the peer address of a point-to-point link, so the flag
    // has to be checked before the value is read as a broadcast address.
    if (item.ifa_flags & IFF_BROADCAST) entry.Broadcast = Ipv4Of(item.ifa_broadaddr);
}

}  // namespace

int ListNetInterfaces(NetInterface* entries, int capacity)
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) return tervo::ERR_SYSTEM;
    std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
    int count = 0;
    for (const ifaddrs* item = raw; item != nullptr && count < capacity; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
        // Without an array the addresses are only counted, still up to capacity.
        if (entries != nullptr) FillEntry(*item, entries[count]);
        ++count;
    }
    return count;
}

bool FindNetInterface(const in_addr& address, NetInterface& entry, int limit)
{
    if (limit < 1) return false;
    auto entries = std::make_unique<NetInterface[]>(static_cast<std::size_t>(limit));
    const int count = ListNetInterfaces(entries.get(), limit);
    // A failed listing gives -99, so the loop does not run and the result is false, as for an
    // unknown address.
    for (int i = 0; i < count; ++i) {
        if (entries[i].Address.sin_addr.s_addr == address.s_addr) {
            entry = entries[i];
            return true;
        }
    }
    return false;
}
