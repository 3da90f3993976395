#pragma once
// Readers/writer lock of the registries and sessions.
//  - Any number of readers hold it together; a reader never waits for another reader.
//  - A writer first takes Gate (writers exclude each other), then waits until the last reader
//    has left. While it holds Gate, arriving readers block, so writers are never starved.
//  - Gate is re-entrant: the exclusive owner may also take the lock shared. A reader must not
//    ask for the exclusive lock while it still reads: it would wait for itself.
// Built on a critical section and an event rather than a standard shared mutex because the
// owner's re-entry as a reader is relied on throughout the service.

#include <atomic>
#include <cstdint>

#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"

class CSharedLock
{
public:
    CSharedLock() = default;
    ~CSharedLock();
    CSharedLock(const CSharedLock&) = delete;
    CSharedLock& operator=(const CSharedLock&) = delete;

    void LockShared();
    void UnlockShared();
    void LockExclusive();
    void UnlockExclusive();

    // For tests and diagnostics: readers inside right now, and whether a writer holds Gate
    // (owning the lock or still waiting for the readers to leave).
    std::int32_t ReaderCount();
    bool IsExclusiveTaken() const { return exclusiveDepth_.load() > 0; }

private:
    platform::CriticalSection gate_;       // a writer's for its whole hold; readers' to enter
    platform::CriticalSection countLock_;  // guards readers_
    platform::ManualResetEvent noReaders_{true};  // signalled while readers_ is 0
    std::int32_t readers_ = 0;
    std::atomic<int> exclusiveDepth_{0};  // nesting of the writer's hold on gate_
};

// Holds a CSharedLock shared for one scope.
class SharedReadGuard
{
public:
    explicit SharedReadGuard(CSharedLock& lock) : lock_(lock) { lock_.LockShared(); }
    ~SharedReadGuard() { lock_.UnlockShared(); }
    SharedReadGuard(const SharedReadGuard&) = delete;
    SharedReadGuard& operator=(const SharedReadGuard&) = delete;

private:
    CSharedLock& lock_;
};

// Holds a CSharedLock exclusively for one scope.
class SharedWriteGuard
{
public:
    explicit SharedWriteGuard(CSharedLock& lock) : lock_(lock) { lock_.LockExclusive(); }
    ~SharedWriteGuard() { lock_.UnlockExclusive(); }
    SharedWriteGuard(const SharedWriteGuard&) = delete;
    SharedWriteGuard& operator=(const SharedWriteGuard&) = delete;

private:
    CSharedLock& lock_;
};
