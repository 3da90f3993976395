/*
 * Hands received items from a reader thread to the threads that wait for them, in arrival order
 * and up to kCapacity items. The list is guarded by lock_, while the semaphore available_ holds a
 * unit for each item ready to be taken. Push adds the item before releasing its unit, and a taker
 * gets a unit before it touches the list, so waiting is done without holding the lock.
 */
#include "transport/ResponseQueue.h"

#include <cstring>
#include <new>

#include "common/ResultCodes.h"
#include "core/HandOffSpin.h"

// The spin only watches for a unit and does not take it; the Wait after it does that and decides
// the result. A zero time-out skips the spin, so a poll returns at once.
platform::WaitResult ResponseQueue::WaitForUnit(std::uint16_t timeoutMs, bool spin)
{
    if (timeoutMs == 0) return available_.Wait(0);
    if (spin) spin_.Until([this] { return available_.Available(); });
    return available_.Wait(timeoutMs == kTransportWaitForever ? platform::kWaitForever : timeoutMs);
}

// A kind without a queue of its own, such as READ_ANY, gives -1, so the result must be checked
// before it is used as an index.
int QueueIndexOf(std::uint16_t kind)
{
    switch (kind) {
    case READ_RESPONSE:
        return 0;
    case READ_INTERRUPT:
        return 1;
    case READ_DATA_RECORD:
        return 2;
    case READ_MESSAGE:
        return 3;
    default:
        return -1;
    }
}

// Null means that memory ran out. Null data or size 0 still gives an item, which carries only its
// status and has no data block.
ResponseItemPtr MakeResponseItem(const void* data, std::uint16_t size, TervoError status)
{
    ResponseItemPtr item(new (std::nothrow) ResponseItem);
    if (!item) return nullptr;
    item->Status = status;
    if (data == nullptr || size == 0) return item;
    item->Data.reset(new (std::nothrow) std::uint8_t[size]);
    if (!item->Data) return nullptr;
    std::memcpy(item->Data.get(), data, size);
    item->Size = size;
    return item;
}

ResponseQueue::ResponseQueue() : available_(0, kCapacity) {}

TervoError ResponseQueue::Push(ResponseItemPtr& item)
{
    {
        platform::CriticalSectionLock guard(lock_);
        // The item has not been moved yet, so on a full queue it stays with the caller.
        if (items_.size() >= kCapacity) return tervo::ERR_BUFFER_TOO_SMALL;
        try {
            items_.push_back(std::move(item));
        } catch (const std::bad_alloc&) {
            return tervo::ERR_NO_MEMORY;
        }
    }
    available_.Release();
    if (wakeOnPush_ != nullptr) wakeOnPush_->SetWakingAfterUnlock();
    return tervo::RESULT_OK;
}

TervoError ResponseQueue::Pop(ResponseItemPtr& item, std::uint16_t* room, std::uint16_t timeoutMs)
{
    return TakeUnit(item, room, timeoutMs, true);
}

TervoError ResponseQueue::PopAfterSpin(ResponseItemPtr& item, std::uint16_t* room,
                                       std::uint16_t timeoutMs)
{
    return TakeUnit(item, room, timeoutMs, false);
}

// On entry *room is the caller's space, on return the item's size, or 0 when nothing was taken.
// With 80 bytes at the front and a room of 50, the unit goes back, the item stays first and *room
// becomes 0, so it must be set again before a retry. A null room accepts any size.
TervoError ResponseQueue::TakeUnit(ResponseItemPtr& item, std::uint16_t* room,
                                   std::uint16_t timeoutMs, bool spin)
{
    if (WaitForUnit(timeoutMs, spin) != platform::WaitResult::Signalled) {
        if (room) *room = 0;
        return tervo::ERR_NO_DATA;
    }
    platform::CriticalSectionLock guard(lock_);
    if (items_.empty() || (room && items_.front()->Size > *room)) {
        // Too large for the caller's room (or taken by a Clear): it stays for a later read.
        if (!items_.empty()) available_.Release();
        if (room) *room = 0;
        return tervo::ERR_NO_DATA;
    }
    item = std::move(items_.front());
    items_.pop_front();
    if (room) *room = item->Size;
    return tervo::RESULT_OK;
}

TervoError ResponseQueue::WaitForItem(std::uint16_t timeoutMs)
{
    if (WaitForUnit(timeoutMs) != platform::WaitResult::Signalled) return tervo::ERR_NO_DATA;
    // The unit goes back at once: the item stays for the Pop that follows.
    available_.Release();
    return tervo::RESULT_OK;
}

std::uint16_t ResponseQueue::Count() const
{
    platform::CriticalSectionLock guard(lock_);
    return static_cast<std::uint16_t>(items_.size());
}

void ResponseQueue::Clear()
{
    platform::CriticalSectionLock guard(lock_);
    items_.clear();
    // Drains the units without waiting while lock_ keeps Push from adding items, so that later
    // waits do not wake for items that are gone. The drop count and last error are kept.
    while (available_.Wait(0) == platform::WaitResult::Signalled) {
    }
}

void ResponseQueue::CountDropped(TervoError why)
{
    platform::CriticalSectionLock guard(lock_);
    ++dropped_;
    lastError_ = why;
}

// Reads and resets under one lock, so each recorded error is reported once. Only the latest reason
// is held, while the drop count keeps running.
TervoError ResponseQueue::TakeLastError()
{
    platform::CriticalSectionLock guard(lock_);
    TervoError last = lastError_;
    lastError_ = 0;
    return last;
}

std::uint32_t ResponseQueue::Dropped() const
{
    platform::CriticalSectionLock guard(lock_);
    return dropped_;
}
