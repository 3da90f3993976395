/*
 * Searches and changes the inherited list within a single hold of its lock, so two threads adding
 * the same name cannot both append it. CopyOut works under the same lock and fills the caller's
 * array instead of handing out entry pointers.
 */
#include "core/ClientList.h"

#include <strings.h>

#include "common/ResultCodes.h"
#include "core/BufferHelpers.h"

ClientList::~ClientList()
{
    Clear();
}

// The caller must hold Lock() for as long as it uses the returned pointer, since another thread
// could otherwise free the entry.
ClientEntry* ClientList::FindLocked(const char* name)
{
    for (ClientEntry* entry = Items().head; entry != nullptr; entry = entry->next) {
        if (strcasecmp(entry->Requester.Name, name) == 0) return entry;
    }
    return nullptr;
}

TervoError ClientList::Add(const RequesterInfo& requester)
{
    platform::CriticalSectionLock hold(Lock());
    if (FindLocked(requester.Name) != nullptr) return tervo::RESULT_OK;
    std::unique_ptr<ClientEntry> entry = MakeOrNull<ClientEntry>();
    if (!entry) return tervo::ERR_NO_MEMORY;
    CopyRequesterInfo(requester, entry->Requester);
    ListAppend(Items(), std::move(entry));
    return tervo::RESULT_OK;
}

TervoError ClientList::Remove(const RequesterInfo& requester)
{
    platform::CriticalSectionLock hold(Lock());
    ListUnlink(Items(), FindLocked(requester.Name));
    return tervo::RESULT_OK;
}

void ClientList::Clear()
{
    platform::CriticalSectionLock hold(Lock());
    ListFreeAll(Items());
}

std::int32_t ClientList::CopyOut(RequesterInfo* array, std::int32_t n)
{
    if (array == nullptr) return 0;
    platform::CriticalSectionLock hold(Lock());
    std::int32_t copied = 0;
    // Entries beyond n are left out, and n of 0 or less copies nothing.
    for (ClientEntry* entry = Items().head; entry != nullptr && copied < n; entry = entry->next) {
        CopyRequesterInfo(entry->Requester, array[copied++]);
    }
    return copied;
}
