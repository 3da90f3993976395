#pragma once
// Outcome of every timed wait of the platform layer.

#include <cstdint>

namespace platform {

enum class WaitResult {
    Signalled,
    Timeout,
    Failed
};

// A wait of this many milliseconds never times out.
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

}  // namespace platform
