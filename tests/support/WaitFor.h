#pragma once
// Waiting on a condition instead of sleeping a fixed time: a test goes on as soon as what it
// waits for has happened, and a failing one gives up after a generous limit.

#include <chrono>
#include <thread>

namespace testsupport {

constexpr int kDefaultWaitMs = 10000;
constexpr int kConditionPollMs = 5;

// Polls the condition every few milliseconds until it holds or timeoutMs pass; its last value.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = kDefaultWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConditionPollMs));
    }
    return condition();
}

}  // namespace testsupport
