#pragma once
// A counting semaphore with a maximum count: a release that would pass the maximum
// is refused and leaves the count unchanged.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/WaitResult.h"

namespace platform {

class Semaphore {
public:
    Semaphore(std::int32_t initialCount, std::int32_t maximumCount);

    // Adds count; false (and no change) when the maximum would be passed.
    bool Release(std::int32_t count = 1);
    // Takes one unit, waiting up to timeoutMs. Fails once the semaphore is closed.
    WaitResult Wait(std::uint32_t timeoutMs);
    void Close();
    std::int32_t Count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t count_;
    const std::int32_t maximum_;
    bool closed_ = false;
};

}  // namespace platform
