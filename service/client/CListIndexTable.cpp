/*
 * Keeps a fixed table of names in which a slot's position, plus one, is the number given out. Add
 * fills slots front to back, Remove empties them in place, and Get reads one by position. Every
 * public method takes the lock itself, while HoldsLocked relies on its caller holding it.
 */
#include "client/CListIndexTable.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"

bool CListIndexTable::HoldsLocked(const char* name) const
{
    // Scans the whole table, skipping the empty slots that Remove leaves between held names.
    for (const NameBlock& slot : slots_) {
        if (slot && strcasecmp(slot.get(), name) == 0) return true;
    }
    return false;
}

TervoError CListIndexTable::Add(const char* name, std::uint16_t& index)
{
    index = kNoIndex;
    if (name == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    platform::CriticalSectionLock hold(lock_);
    if (HoldsLocked(name)) return tervo::ERR_ALREADY_OPEN;
    while (next_ < kSlotCount && slots_[next_])
        ++next_;
    if (next_ >= kSlotCount) return tervo::ERR_BUFFER_TOO_SMALL;
    NameBlock block(new (std::nothrow) char[kNameBlockSize]());
    // Returning before next_ and count_ change means a failed allocation uses up no number.
    if (!block) return tervo::ERR_NO_MEMORY;
    CopyText(block.get(), kNameBlockSize, name);
    slots_[next_] = std::move(block);
    // Slot 0 gives number 1 and slot 254 gives 255, so no number can equal kNoIndex.
    index = static_cast<std::uint16_t>(next_ + 1);
    ++next_;
    ++count_;
    return tervo::RESULT_OK;
}

TervoError CListIndexTable::Get(int slot, char* text, std::size_t size)
{
    platform::CriticalSectionLock hold(lock_);
    if (slot < 0 || slot >= kSlotCount || !slots_[slot]) return tervo::ERR_NO_DATA;
    CopyText(text, size, slots_[slot].get());
    return tervo::RESULT_OK;
}

void CListIndexTable::Remove(const char* name)
{
    if (name == nullptr) return;
    platform::CriticalSectionLock hold(lock_);
    // Slots from next_ on have not been filled since the last Clear, so the scan can stop there.
    for (int slot = 0; slot < next_; ++slot) {
        if (slots_[slot] && strcasecmp(slots_[slot].get(), name) == 0) {
            slots_[slot].reset();
            --count_;
        }
    }
}

void CListIndexTable::Clear()
{
    platform::CriticalSectionLock hold(lock_);
    for (NameBlock& slot : slots_)
        slot.reset();
    count_ = 0;
    next_ = 0;
}

std::int16_t CListIndexTable::Count()
{
    platform::CriticalSectionLock hold(lock_);
    return count_;
}
