/*
 * Readers pass through the gate and are counted; a writer keeps the gate and waits for the event
 * set by the last reader.
 */
#include "core/CSharedLock.h"

CSharedLock::~CSharedLock()
{
    noReaders_.Close();
}

void CSharedLock::LockShared()
{
    gate_.Enter();
    countLock_.Enter();
    // Reset while the gate is held, so the next writer cannot slip past this reader.
    noReaders_.Reset();
    gate_.Leave();
    ++readers_;
    countLock_.Leave();
}

void CSharedLock::UnlockShared()
{
    platform::CriticalSectionLock hold(countLock_);
    --readers_;
    if (readers_ < 1) noReaders_.Set();
}

void CSharedLock::LockExclusive()
{
    gate_.Enter();
    ++exclusiveDepth_;
    noReaders_.Wait(platform::kWaitForever);
}

void CSharedLock::UnlockExclusive()
{
    --exclusiveDepth_;
    gate_.Leave();
}

std::int32_t CSharedLock::ReaderCount()
{
    platform::CriticalSectionLock hold(countLock_);
    return readers_;
}
