#pragma once
// Registry entries that have left their registry and wait until they may be deleted: a thread
// may still run on them, or a sender still use them. The watchdog looks once a tick, deletes
// the entries that are ready and keeps the others for the next tick. Shared by the client and
// the connection registries.

#include <cstdint>
#include <memory>

#include "core/IntrusiveList.h"
#include "platform/CriticalSection.h"

template <typename Entry>
class DeletionList
{
public:
    // The newest first.
    void Queue(std::unique_ptr<Entry> entry)
    {
        if (!entry) return;
        platform::CriticalSectionLock hold(lock_);
        ListInsert(list_, std::move(entry), list_.head);
    }

    // Deletes every entry for which ready(entry) holds, calling it outside the list's lock;
    // the others stay, in their order.
    template <typename Ready>
    void DeleteReady(Ready ready)
    {
        IntrusiveList<Entry> taken;
        TakeAll(taken);
        IntrusiveList<Entry> kept;
        while (taken.head != nullptr) {
            std::unique_ptr<Entry> entry = ListUnlink(taken, taken.head);
            if (!ready(*entry)) ListAppend(kept, std::move(entry));
            // a ready entry goes here
        }
        if (kept.head == nullptr) return;
        platform::CriticalSectionLock hold(lock_);
        while (kept.head != nullptr)
            ListAppend(list_, ListUnlink(kept, kept.head));
    }

    // Moves every entry to the end of taken, which then owns them (and frees them as it goes).
    void TakeAll(IntrusiveList<Entry>& taken)
    {
        platform::CriticalSectionLock hold(lock_);
        while (list_.head != nullptr)
            ListAppend(taken, ListUnlink(list_, list_.head));
    }

    std::int32_t Count()
    {
        platform::CriticalSectionLock hold(lock_);
        return ListCount(list_);
    }

    // For a registry that must hold the deletion lock across its own (it comes first in the
    // registries' lock order) and walk the waiting entries under it.
    platform::CriticalSection& Lock() { return lock_; }
    IntrusiveList<Entry>& ItemsLocked() { return list_; }

private:
    platform::CriticalSection lock_;
    IntrusiveList<Entry> list_;
};
