#pragma once
// The kernel's IPv4 neighbour (ARP) cache, read and pruned over rtnetlink.

#include <vector>

#include "platform/ArpResolver.h"

namespace platform {

class NeighbourTable
{
public:
    // Every IPv4 entry of every interface, in the kernel's order. False, with errno in
    // systemError, when the kernel cannot be asked.
    static bool Read(std::vector<ArpEntry>& entries, int& systemError);
    // Deletes the entry of entry.address on entry.interfaceIndex. False, with errno in
    // systemError, when the kernel refuses (ENOENT: it was already gone).
    static bool Delete(const ArpEntry& entry, int& systemError);
};

}  // namespace platform
