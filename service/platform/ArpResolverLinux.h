#pragma once
// Address resolution on Linux: ARP requests from a packet socket, the kernel's neighbour
// cache over rtnetlink, interface addresses from getifaddrs.

#include <cstdint>

#include "platform/ArpResolver.h"

namespace platform {

class ArpResolverLinux : public ArpResolver
{
public:
    // How long a probe waits for an answer. A controller on the local link answers within
    // milliseconds; the budget allows three requests, so one or two lost frames are
    // ridden out, while a search that probes each answering controller in turn, or an
    // address assignment that holds its lock through two probes, stays short.
    static constexpr std::uint32_t kProbeBudgetMs = 1500;
    // Interval between repeated requests within the budget.
    static constexpr std::uint32_t kProbeRetryMs = 500;

    // Loopback addresses and the host's own answer at once, with the hardware address that a
    // controller running there published (LoopbackNeighbours) or else the host's; an address
    // outside every local subnet fails at once; any other is asked on the wire for up to the
    // budget.
    ArpProbeResult Probe(Ipv4Address address) override;
    bool ReadTable(std::vector<ArpEntry>& entries, int& systemError) override;
    bool DeleteEntry(const ArpEntry& entry) override;
    bool LocalAddresses(std::vector<Ipv4Address>& addresses) override;
};

}  // namespace platform
