#pragma once
// An event that stays signalled until reset. Every waiter wakes when it is set.
// After Close every wait fails at once, including waits that were already blocked.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/WaitResult.h"

namespace platform {

class ManualResetEvent
{
public:
    explicit ManualResetEvent(bool initiallySignalled = false);

    void Set();
    // The same, but the waiters are woken after the lock is released, so that a woken waiter
    // does not run into the lock and sleep once more. Only for an event that nobody destroys
    // while this runs: one that a waiter does not free on waking (a queue's event, whose
    // owner every poster holds on to).
    void SetWakingAfterUnlock();
    void Reset();
    bool IsSet() const;

    // Waits up to timeoutMs (kWaitForever: no limit; 0: test and return).
    WaitResult Wait(std::uint32_t timeoutMs);

    // Makes the event unusable; current and later waiters get Failed.
    void Close();
    // Makes a closed event usable again, not signalled.
    void Reopen();
    bool IsClosed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
    bool closed_ = false;
};

}  // namespace platform
