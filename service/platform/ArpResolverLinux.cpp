/*
 * Answers address questions by choosing between local knowledge and the network. Probe tries the
 * cheap cases first: loopback, then the host's own addresses, and only then an ARP exchange
 * through the interface whose subnet fits. It loads the interface list anew for each probe that
 * gets past loopback, so address changes are seen without a cache to refresh. The neighbour table
 * calls are passed on to NeighbourTable.
 */
#include "platform/ArpResolverLinux.h"

#include <arpa/inet.h>
#include <net/if.h>

#include "devicelink/LoopbackNeighbours.h"
#include "platform/ArpInterfaceList.h"
#include "platform/ArpRequester.h"
#include "platform/NeighbourTable.h"

namespace platform {

namespace {

constexpr std::uint32_t kLoopbackNet = 127;
constexpr int kNetShift = 24;

bool IsLoopback(Ipv4Address address)
{
    return (ntohl(address) >> kNetShift) == kLoopbackNet;
}

ArpProbeResult Answered(const MacAddress& mac)
{
    ArpProbeResult result;
    result.status = ArpProbeStatus::Answered;
    result.mac = mac;
    return result;
}

// A controller on an address of this host has no link layer to carry its hardware address:
// the one it published, when it did (LoopbackNeighbours), else the host's own (zero for
// loopback).
ArpProbeResult AnsweredByHost(Ipv4Address address, const MacAddress& hostMac)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr value{};
    value.s_addr = address;
    MacAddress published{};
    if (inet_ntop(AF_INET, &value, text, sizeof text) != nullptr &&
        LoopbackNeighbours().Lookup(text, published))
        return Answered(published);
    return Answered(hostMac);
}

ArpProbeResult WithStatus(ArpProbeStatus status, int systemError = 0)
{
    ArpProbeResult result;
    result.status = status;
    result.systemError = systemError;
    return result;
}

}  // namespace

ArpProbeResult ArpResolverLinux::Probe(Ipv4Address address)
{
    if (IsLoopback(address)) return AnsweredByHost(address, MacAddress{});
    ArpInterfaceList interfaces;
    int error = 0;
    if (!interfaces.Load(error)) return WithStatus(ArpProbeStatus::SystemError, error);
    // Must come before the subnet search: an own address also lies in its own subnet and would be
    // asked for on the wire.
    if (const ArpInterface* own = interfaces.FindOwner(address))
        return AnsweredByHost(address, own->mac);
    const ArpInterface* via = interfaces.FindSubnet(address);
    if (via == nullptr) return WithStatus(ArpProbeStatus::NoInterface);
    return ArpRequester::Ask(*via, address, kProbeBudgetMs, kProbeRetryMs);
}

bool ArpResolverLinux::ReadTable(std::vector<ArpEntry>& entries, int& systemError)
{
    return NeighbourTable::Read(entries, systemError);
}

bool ArpResolverLinux::DeleteEntry(const ArpEntry& entry)
{
    int error = 0;
    // The caller learns only success or failure; the error code stays here.
    return NeighbourTable::Delete(entry, error);
}

bool ArpResolverLinux::LocalAddresses(std::vector<Ipv4Address>& addresses)
{
    // Emptied first, so a failed listing leaves no old addresses behind.
    addresses.clear();
    ArpInterfaceList interfaces;
    int error = 0;
    if (!interfaces.Load(error)) return false;
    for (const ArpInterface& entry : interfaces.Entries()) {
        if ((entry.flags & IFF_UP) != 0) addresses.push_back(entry.address);
    }
    return true;
}

}  // namespace platform
