#pragma once
// An intrusive list with the critical section that guards it. ClientList and DeviceList are
// built on it; CRequestQueue has the same pair. Each operation takes the lock only for
// itself and calls nothing outside while it holds it.

#include <cstdint>

#include "core/IntrusiveList.h"
#include "platform/CriticalSection.h"

template <class Item>
class GuardedList
{
public:
    // The caller holds Lock() while it walks or reorders Items().
    IntrusiveList<Item>& Items() { return items_; }
    platform::CriticalSection& Lock() const { return lock_; }

private:
    IntrusiveList<Item> items_;
    mutable platform::CriticalSection lock_;
};

// Number of items, counted under the list's own lock. Works on every guarded list and on a
// CRequestQueue.
template <class Guarded>
std::int32_t GetListCount(Guarded& list)
{
    platform::CriticalSectionLock hold(list.Lock());
    return ListCount(list.Items());
}
