/*
 * Checks how a thread handle follows a thread through its start, its end, and the closing of the
 * handle, plus re-entry of a critical section. A wait on a handle tells a running thread from an
 * ended one, and the exit code is read once the wait is signalled. Events hold the threads at
 * known points, so the results do not depend on which thread runs first. A handle may be closed or
 * destroyed while its thread runs, even by that thread.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadHandle.h"

using platform::ThreadHandle;
using platform::WaitResult;

TEST(ThreadHandle, ZeroWaitTellsRunningFromEnded)
{
    platform::ManualResetEvent release;
    ThreadHandle thread;
    // The thread blocks until release is set, so the zero wait below is certain to find it
    // running.
    ASSERT_TRUE(thread.Start([&] {
        release.Wait(platform::kWaitForever);
        return 7u;
    }));
    EXPECT_EQ(thread.Wait(0), WaitResult::Timeout);
    EXPECT_TRUE(thread.IsRunning());
    release.Set();
    EXPECT_EQ(thread.Wait(5000), WaitResult::Signalled);
    EXPECT_EQ(thread.ExitCode(), 7u);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadHandle, EmptyHandleWaitFails)
{
    ThreadHandle thread;
    EXPECT_TRUE(thread.IsEmpty());
    EXPECT_EQ(thread.Wait(0), WaitResult::Failed);
}

TEST(ThreadHandle, SelfWaitReturnsAtOnce)
{
    auto handle = std::make_shared<ThreadHandle>();
    std::atomic<int> selfWait{-1};
    platform::ManualResetEvent started;
    ASSERT_TRUE(handle->Start([&] {
        // The thread goes on only after Start has returned, so the handle is fully set up when the
        // thread waits on it.
        started.Wait(5000);
        selfWait = static_cast<int>(handle->Wait(platform::kWaitForever));
        return 0u;
    }));
    started.Set();
    // The endless self-wait must return Timeout at once. Only then can the thread end and this
    // outer wait be signalled.
    ASSERT_EQ(handle->Wait(5000), WaitResult::Signalled) << "a self-wait must not deadlock";
    EXPECT_EQ(selfWait.load(), static_cast<int>(WaitResult::Timeout));
}

TEST(ThreadHandle, ClosingARunningThreadLeavesItRunningSafely)
{
    // The thread outlives its handle; its own state must stay valid until it ends.
    auto release = std::make_shared<platform::ManualResetEvent>();
    // Both shared objects are captured by value, so the thread keeps them alive however long it
    // runs.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        ThreadHandle thread;
        ASSERT_TRUE(thread.Start([release, finished] {
            release->Wait(5000);
            *finished = true;
            return 0u;
        }));
        EXPECT_EQ(thread.Wait(20), WaitResult::Timeout);
    }  // handle destroyed while the thread runs: no crash, no terminate()
    release->Set();
    // The handle is gone, so the thread cannot be waited for. The flag is polled instead, 500
    // times 2 ms, or about 1 s at most.
    for (int i = 0; i < 500 && !*finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(*finished);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it unwind
}

TEST(ThreadHandle, SelfCloseFromInsideTheThreadIsSafe)
{
    auto handle = std::make_shared<ThreadHandle>();
    platform::ManualResetEvent closed;
    ASSERT_TRUE(handle->Start([&] {
        // A thread cannot join itself, so Close has to let go of it without waiting.
        handle->Close();
        closed.Set();
        return 0u;
    }));
    EXPECT_EQ(closed.Wait(5000), WaitResult::Signalled);
    EXPECT_TRUE(handle->IsEmpty());
    // Gives the thread time to leave its function before the local event it refers to is
    // destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(CriticalSection, OwnerReenters)
{
    platform::CriticalSection section;
    platform::CriticalSectionLock outer(section);
    platform::CriticalSectionLock inner(section);
    // Starts as true, so the test passes only if TryEnter really ran and was refused.
    std::atomic<bool> otherGotIt{true};
    std::thread other([&] {
        otherGotIt = section.TryEnter();
        if (otherGotIt) section.Leave();
    });
    other.join();
    EXPECT_FALSE(otherGotIt.load());
}
