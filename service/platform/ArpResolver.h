#pragma once
// Address resolution as the service needs it: probe one IPv4 address, read and prune the
// host's neighbour cache, list the host's own addresses. The Linux implementation talks to
// the network; the scripted one lets tests decide every answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

constexpr std::size_t kMacLength = 6;
using MacAddress = std::array<std::uint8_t, kMacLength>;

// An IPv4 address as the system keeps it: network byte order in a 32-bit value.
using Ipv4Address = std::uint32_t;

enum class ArpProbeStatus {
    Answered,     // something owns the address; mac holds its hardware address
    NoAnswer,     // asked on the right link, nobody answered within the budget
    NoInterface,  // no local interface holds the address's subnet
    SystemError,  // the system refused (socket, permission); systemError holds errno
};

struct ArpProbeResult {
    ArpProbeStatus status = ArpProbeStatus::NoAnswer;
    MacAddress mac{};     // all zero for loopback (unless a controller there published its
                          // own) and whenever status is not Answered
    int systemError = 0;  // errno of a SystemError
};

// One cached neighbour entry of the host.
struct ArpEntry {
    Ipv4Address address = 0;
    int interfaceIndex = 0;
    MacAddress mac{};  // all zero while the entry has no hardware address yet
};

class ArpResolver
{
public:
    virtual ~ArpResolver() = default;

    // Whether address answers; blocks at most the implementation's probe budget.
    virtual ArpProbeResult Probe(Ipv4Address address) = 0;
    // Every IPv4 neighbour entry of every interface. False, with errno in systemError,
    // when the table cannot be read.
    virtual bool ReadTable(std::vector<ArpEntry>& entries, int& systemError) = 0;
    // Drops one entry (address on its interface) from the host's cache.
    virtual bool DeleteEntry(const ArpEntry& entry) = 0;
    // IPv4 addresses of the interfaces that are up, in the system's order. False when
    // the interfaces cannot be listed.
    virtual bool LocalAddresses(std::vector<Ipv4Address>& addresses) = 0;
};

}  // namespace platform
