/*
 * Adds a found device only when no listed one matches it, doing search and append under one hold
 * of the list's lock, which Find takes again inside Add and which therefore has to be re-entrant.
 */
#include "discovery/DeviceList.h"

#include "common/ResultCodes.h"
#include "core/BufferHelpers.h"
#include "core/ConnectionString.h"

DeviceList::~DeviceList()
{
    Clear();
}

DeviceEntry* DeviceList::Find(DeviceRecord& probe)
{
    platform::CriticalSectionLock hold(Lock());
    DeviceEntry* found = Items().head;
    while (found != nullptr && !IsSameDevice(found->Record, probe.Connection))
        found = found->next;
    InitDeviceRecord(probe);
    return found;
}

TervoError DeviceList::Add(const DeviceRecord& record)
{
    platform::CriticalSectionLock hold(Lock());
    DeviceRecord probe;
    // Find empties the record it is given, so the search runs on a copy and the caller's record
    // stays intact for the entry made below.
    CopyDeviceRecord(probe, record);
    if (Find(probe) != nullptr) return tervo::RESULT_OK;
    std::unique_ptr<DeviceEntry> entry = MakeOrNull<DeviceEntry>();
    if (!entry) return tervo::ERR_NO_MEMORY;
    CopyDeviceRecord(entry->Record, record);
    ListAppend(Items(), std::move(entry));
    return tervo::RESULT_OK;
}

void DeviceList::Clear()
{
    platform::CriticalSectionLock hold(Lock());
    ListFreeAll(Items());
}
