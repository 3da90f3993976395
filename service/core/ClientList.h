#pragma once
// Client sessions that want something from one owner (a device connection's events, BOOTP
// notices), keyed by the session's name with letter case ignored. Fan-outs copy the list with
// CopyOut and send from the copy, never under the list's lock.

#include <cstdint>

#include "common/TervoTypes.h"
#include "core/GuardedList.h"
#include "core/RequesterInfo.h"

struct ClientEntry : ListLinks<ClientEntry> {
    RequesterInfo Requester;
};

class ClientList : public GuardedList<ClientEntry>
{
public:
    ClientList() = default;
    ~ClientList();

    // Adds a copy of requester unless its name is listed already (then nothing changes).
    // 0, or -98 when memory runs out.
    TervoError Add(const RequesterInfo& requester);
    // Removes the first entry of the requester's name. 0 always.
    TervoError Remove(const RequesterInfo& requester);
    void Clear();
    // Copies the first n entries, in list order, into array; returns how many were copied.
    // Callers size the array as the count they read before plus 2.
    std::int32_t CopyOut(RequesterInfo* array, std::int32_t n);

private:
    ClientEntry* FindLocked(const char* name);
};
