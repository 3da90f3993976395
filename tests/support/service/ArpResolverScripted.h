#pragma once
// Address resolution with scripted answers, for tests of the code above the ARP layer.
// Unscripted addresses do not answer; the table and the local addresses start empty.
// Every call is recorded. Safe to use from several threads.

#include <map>
#include <mutex>
#include <vector>

#include "platform/ArpResolver.h"

namespace platform {

class ArpResolverScripted : public ArpResolver
{
public:
    // Every later probe of address gets result.
    void SetProbeResult(Ipv4Address address, const ArpProbeResult& result);
    void SetTable(const std::vector<ArpEntry>& entries);
    // Makes ReadTable fail with systemError (0: succeed again).
    void FailTableRead(int systemError);
    // Makes DeleteEntry report failure (the entry is kept).
    void FailDelete(bool fail);
    void SetLocalAddresses(const std::vector<Ipv4Address>& addresses);
    // Makes LocalAddresses fail.
    void FailLocalAddresses(bool fail);

    std::vector<Ipv4Address> Probed() const;
    std::vector<ArpEntry> Deleted() const;
    std::vector<ArpEntry> Table() const;

    ArpProbeResult Probe(Ipv4Address address) override;
    bool ReadTable(std::vector<ArpEntry>& entries, int& systemError) override;
    // Removes the entry from the scripted table and records it.
    bool DeleteEntry(const ArpEntry& entry) override;
    bool LocalAddresses(std::vector<Ipv4Address>& addresses) override;

private:
    mutable std::mutex mutex_;
    std::map<Ipv4Address, ArpProbeResult> answers_;
    std::vector<ArpEntry> table_;
    int tableError_ = 0;
    bool failDelete_ = false;
    std::vector<Ipv4Address> localAddresses_;
    bool failLocalAddresses_ = false;
    std::vector<Ipv4Address> probed_;
    std::vector<ArpEntry> deleted_;
};

}  // namespace platform
