#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "core/CThreadCore.h"

namespace {

using platform::WaitResult;

// What a test procedure saw; shared between the test and its thread.
struct Probe {
    std::atomic<CThreadCore*> core{nullptr};
    std::atomic<int> passes{0};        // stop-event waits that timed out
    std::atomic<bool> release{false};  // lets a stubborn procedure end
};

// Follows the service's pattern: take the block, free it, then wait on the stop event.
TervoError ProcWaitForStop(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* probe = static_cast<Probe*>(block->Argument);
    block.reset();
    probe->core = core;
    while (core->StopEvent().Wait(5) == WaitResult::Timeout)
        ++probe->passes;
    return 0;
}

// Ignores the stop event until the test releases it.
TervoError ProcIgnoreStop(std::unique_ptr<ThreadStartBlock> block)
{
    auto* probe = static_cast<Probe*>(block->Argument);
    block.reset();
    while (!probe->release)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(CThreadCore, NoProcedureCreatesNothingAndKeepsTheStopEvent)
{
    CThreadCore core;
    core.StopEvent().Set();
    EXPECT_EQ(core.StartThread(nullptr, nullptr, false), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(core.Thread().IsEmpty());
    EXPECT_TRUE(core.StopEvent().IsSet());
}

TEST(CThreadCore, ProcedureGetsItsRecordAndArgumentAndEndsOnStop)
{
    Probe probe;
    CThreadCore core;
    for (bool raise : {false, true}) {
        probe.core = nullptr;
        ASSERT_EQ(core.StartThread(ProcWaitForStop, &probe, raise), 0);
        ASSERT_TRUE(WaitFor([&] { return probe.core.load() != nullptr; }));
        EXPECT_EQ(probe.core.load(), &core);
        EXPECT_TRUE(core.IsRunning());
        EXPECT_EQ(core.StopRestartable(), 0);
        EXPECT_TRUE(core.Thread().IsEmpty());
        EXPECT_FALSE(core.StopEvent().IsClosed());
    }
}

TEST(CThreadCore, RestartAfterPlainStopResetsTheStopEvent)
{
    Probe probe;
    CThreadCore core;
    ASSERT_EQ(core.StartThread(ProcWaitForStop, &probe, false), 0);
    ASSERT_EQ(core.StopRestartable(), 0);
    ASSERT_TRUE(core.StopEvent().IsSet());

    probe.passes = 0;
    ASSERT_EQ(core.StartThread(ProcWaitForStop, &probe, false), 0);
    EXPECT_FALSE(core.StopEvent().IsSet());
    // Still waiting after several passes: it did not see the old stop.
    EXPECT_TRUE(WaitFor([&] { return probe.passes >= 3; }));
    EXPECT_TRUE(core.IsRunning());
    core.StopThread();
}

TEST(CThreadCore, FinalStopWithoutThreadOnlyClosesTheEvent)
{
    CThreadCore core;
    auto begin = std::chrono::steady_clock::now();
    core.StopThread();
    // Well short of the 1000 ms it would give a thread.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_TRUE(core.StopEvent().IsClosed());
    Probe probe;
    EXPECT_EQ(core.StartThread(ProcWaitForStop, &probe, false), tervo::ERR_INIT_FAILED);
    EXPECT_TRUE(core.Thread().IsEmpty());
}

TEST(CThreadCore, ThreadThatWillNotStopIsLeftRunning)
{
    // Static: the abandoned thread may outlive this test's frame.
    static Probe probe;
    CThreadCore core;
    ASSERT_EQ(core.StartThread(ProcIgnoreStop, &probe, false), 0);
    EXPECT_EQ(core.StopRestartable(), tervo::ERR_TIMEOUT);
    EXPECT_TRUE(core.Thread().IsEmpty());

    // The record can be started again while the abandoned thread still runs.
    Probe second;
    ASSERT_EQ(core.StartThread(ProcWaitForStop, &second, false), 0);
    EXPECT_TRUE(WaitFor([&] { return second.passes >= 1; }));
    probe.release = true;
    core.StopThread();
}
