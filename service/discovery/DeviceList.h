#pragma once
// Devices found by a network search: no two items name the same device, so a controller that
// answers on several paths is listed once.

#include "common/TervoTypes.h"
#include "core/DeviceRecord.h"
#include "core/GuardedList.h"

struct DeviceEntry : ListLinks<DeviceEntry> {
    DeviceRecord Record;
};

class DeviceList : public GuardedList<DeviceEntry>
{
public:
    DeviceList() = default;
    ~DeviceList();

    // Adds a copy of record unless the list names that device already (then nothing
    // changes). 0, or -98 when memory runs out.
    TervoError Add(const DeviceRecord& record);
    // The first item naming the same device as probe's connection string, or none. probe is
    // emptied afterwards either way. The caller holds Lock() for as long as it uses the item.
    DeviceEntry* Find(DeviceRecord& probe);
    void Clear();
};
