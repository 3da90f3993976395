/*
 * Plays back what a test has scripted: setters store probe answers, a table, local addresses and
 * failures, and the overridden calls serve them to the code under test. Probes and deletions are
 * logged for the test to inspect. Each member function holds the one mutex throughout, and the
 * getters return copies, so no caller reads shared state unlocked.
 */
#include "support/service/ArpResolverScripted.h"

#include <algorithm>

namespace platform {

namespace {
using Lock = std::lock_guard<std::mutex>;

bool SameEntry(const ArpEntry& a, const ArpEntry& b)
{
    // The same address on interfaces 2 and 3 counts as two entries.
    return a.address == b.address && a.interfaceIndex == b.interfaceIndex;
}
}  // namespace

void ArpResolverScripted::SetProbeResult(Ipv4Address address, const ArpProbeResult& result)
{
    Lock lock(mutex_);
    answers_[address] = result;
}

void ArpResolverScripted::SetTable(const std::vector<ArpEntry>& entries)
{
    Lock lock(mutex_);
    table_ = entries;
}

void ArpResolverScripted::FailTableRead(int systemError)
{
    Lock lock(mutex_);
    tableError_ = systemError;
}

void ArpResolverScripted::FailDelete(bool fail)
{
    Lock lock(mutex_);
    failDelete_ = fail;
}

void ArpResolverScripted::SetLocalAddresses(const std::vector<Ipv4Address>& addresses)
{
    Lock lock(mutex_);
    localAddresses_ = addresses;
}

void ArpResolverScripted::FailLocalAddresses(bool fail)
{
    Lock lock(mutex_);
    failLocalAddresses_ = fail;
}

std::vector<Ipv4Address> ArpResolverScripted::Probed() const
{
    Lock lock(mutex_);
    return probed_;
}

std::vector<ArpEntry> ArpResolverScripted::Deleted() const
{
    Lock lock(mutex_);
    return deleted_;
}

std::vector<ArpEntry> ArpResolverScripted::Table() const
{
    Lock lock(mutex_);
    return table_;
}

ArpProbeResult ArpResolverScripted::Probe(Ipv4Address address)
{
    Lock lock(mutex_);
    probed_.push_back(address);
    const auto answer = answers_.find(address);
    // Looking up with find leaves the script unchanged for an unknown address.
    return answer != answers_.end() ? answer->second : ArpProbeResult{};
}

bool ArpResolverScripted::ReadTable(std::vector<ArpEntry>& entries, int& systemError)
{
    Lock lock(mutex_);
    // Emptied before the failure check, so a failed read leaves no old entries with the caller.
    entries.clear();
    if (tableError_ != 0) {
        systemError = tableError_;
        return false;
    }
    entries = table_;
    return true;
}

bool ArpResolverScripted::DeleteEntry(const ArpEntry& entry)
{
    Lock lock(mutex_);
    // Logged before the failure check, so Deleted() lists refused attempts too.
    deleted_.push_back(entry);
    if (failDelete_) return false;
    table_.erase(std::remove_if(table_.begin(), table_.end(),
                                [&](const ArpEntry& kept) { return SameEntry(kept, entry); }),
                 table_.end());
    // Also true when no entry matched.
    return true;
}

bool ArpResolverScripted::LocalAddresses(std::vector<Ipv4Address>& addresses)
{
    Lock lock(mutex_);
    addresses.clear();
    if (failLocalAddresses_) return false;
    addresses = localAddresses_;
    return true;
}

}  // namespace platform
