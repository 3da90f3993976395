#pragma once
// One ARP exchange on the wire: broadcast "who has" for a target from one interface and
// wait for the target's reply. Needs CAP_NET_RAW (the service runs as root).

#include <cstdint>

#include "platform/ArpInterfaceList.h"
#include "platform/ArpResolver.h"

namespace platform {

class ArpRequester
{
public:
    // Asks from `via` until the target answers or budgetMs ran out, repeating the request
    // every retryMs so that one lost frame does not make a live host look absent.
    static ArpProbeResult Ask(const ArpInterface& via, Ipv4Address target, std::uint32_t budgetMs,
                              std::uint32_t retryMs);
};

}  // namespace platform
