#include "platform/ManualResetEvent.h"

#include <chrono>

namespace platform {

ManualResetEvent::ManualResetEvent(bool initiallySignalled) : signalled_(initiallySignalled) {}

void ManualResetEvent::Set()
{
    // Notified under the lock: a waiter that wakes may destroy the event at once, so nothing
    // here may touch it after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    changed_.notify_all();
}

void ManualResetEvent::SetWakingAfterUnlock()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool ManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_ && !closed_;
}

WaitResult ManualResetEvent::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return signalled_ || closed_; };
    // A zero wait only tests: a timed wait on an already passed deadline still sleeps for
    // the timer slack (tens of microseconds), which polling loops pay on every pass.
    if (timeoutMs == 0) {
        if (!ready()) return WaitResult::Timeout;
    } else if (timeoutMs == kWaitForever) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WaitResult::Timeout;
    }
    return closed_ ? WaitResult::Failed : WaitResult::Signalled;
}

void ManualResetEvent::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void ManualResetEvent::Reopen()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    signalled_ = false;
}

bool ManualResetEvent::IsClosed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace platform
