#pragma once
// A counting semaphore with a maximum count: a release that would pass the maximum
// is refused and leaves the count unchanged.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/WaitResult.h"

namespace platform {

class Semaphore
{
public:
    Semaphore(std::int32_t initialCount, std::int32_t maximumCount);

    // Adds count; false (and no change) when the maximum would be passed. The semaphore must
    // outlive the call (a waiter must not destroy it on taking a unit).
    bool Release(std::int32_t count = 1);
    // Takes one unit, waiting up to timeoutMs. Fails once the semaphore is closed.
    WaitResult Wait(std::uint32_t timeoutMs);
    void Close();
    std::int32_t Count() const;
    // Whether a unit is there, read without the lock (for a waiter that spins before it
    // waits): a hint that may be stale at once, not a promise that Wait will not block.
    bool Available() const { return count_.load(std::memory_order_acquire) > 0; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<std::int32_t> count_;  // changed only under mutex_
    const std::int32_t maximum_;
    bool closed_ = false;
};

}  // namespace platform
