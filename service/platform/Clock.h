#pragma once
// Monotonic millisecond tick and sleep.

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed point; never goes backwards. Wraps like a
// 32-bit tick counter, so compare ticks by difference (now - then).
std::uint32_t TickCount();
// Same clock, 64 bits wide.
std::uint64_t TickCount64();
void SleepMs(std::uint32_t milliseconds);

}  // namespace platform
