#pragma once
// Tests that start the real service in-process stop it with a short pause: their device
// threads are few and end at once. The service-lifetime test keeps the real pause.

#include <cstdint>

#include "ServiceLifetime.h"

namespace testsupport {

constexpr std::uint32_t kTestStopPauseMs = 200;

inline void ShortenStopPause()
{
    SetStopPauseMs(kTestStopPauseMs);
}

}  // namespace testsupport
