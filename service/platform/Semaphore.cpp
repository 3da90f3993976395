#include "platform/Semaphore.h"

#include <chrono>

namespace platform {

Semaphore::Semaphore(std::int32_t initialCount, std::int32_t maximumCount)
    : count_(initialCount), maximum_(maximumCount)
{}

bool Semaphore::Release(std::int32_t count)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || count < 1 || count_ > maximum_ - count) return false;
        count_ += count;
    }
    // Woken after the lock is released, so that a woken waiter does not run into it.
    changed_.notify_all();
    return true;
}

WaitResult Semaphore::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return count_ > 0 || closed_; };
    // A zero wait only tests (see ManualResetEvent::Wait).
    if (timeoutMs == 0) {
        if (!ready()) return WaitResult::Timeout;
    } else if (timeoutMs == kWaitForever) {
        changed_.wait(lock, ready);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return WaitResult::Timeout;
    }
    if (closed_) return WaitResult::Failed;
    --count_;
    return WaitResult::Signalled;
}

void Semaphore::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::int32_t Semaphore::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace platform
