/*
 * Checks the event and the semaphore through the three results a wait can give here: signalled,
 * timed out or failed. The event stays set for later waits until it is reset, while each
 * successful semaphore wait takes one count. Closing either makes waits fail, and the event can be
 * used again only after it is reopened.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/ManualResetEvent.h"
#include "platform/Semaphore.h"

using platform::ManualResetEvent;
using platform::WaitResult;

TEST(ManualResetEvent, TimedWaitTimesOutThenSeesSet)
{
    ManualResetEvent event;
    auto start = platform::TickCount64();
    EXPECT_EQ(event.Wait(50), WaitResult::Timeout);
    // The check allows 5 ms less than the 50 asked for, so that a coarse tick count does not fail
    // it.
    EXPECT_GE(platform::TickCount64() - start, 45u);
    event.Set();
    EXPECT_EQ(event.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(event.Wait(0), WaitResult::Signalled) << "manual reset: stays set";
    event.Reset();
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(ManualResetEvent, SetWakesEveryWaiter)
{
    ManualResetEvent event;
    WaitResult results[3];
    std::thread waiters[3];
    for (int i = 0; i < 3; ++i)
        waiters[i] = std::thread([&, i] { results[i] = event.Wait(5000); });
    // The pause gives the threads time to block. A thread that comes later still passes, because
    // the event stays set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Set();
    for (auto& waiter : waiters)
        waiter.join();
    for (auto result : results)
        EXPECT_EQ(result, WaitResult::Signalled);
}

TEST(ManualResetEvent, WaitsOnClosedEventFail)
{
    ManualResetEvent event;
    WaitResult blocked = WaitResult::Signalled;
    std::thread waiter([&] { blocked = event.Wait(platform::kWaitForever); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.Close();
    waiter.join();
    EXPECT_EQ(blocked, WaitResult::Failed) << "a waiter blocked before Close fails";
    // Setting a closed event must not bring it back.
    event.Set();
    EXPECT_EQ(event.Wait(0), WaitResult::Failed) << "a closed event stays unusable";
    event.Reopen();
    EXPECT_EQ(event.Wait(0), WaitResult::Timeout);
}

TEST(Semaphore, CountsUpToItsMaximum)
{
    // The count starts at 0 with room for 2, so the third release is refused and leaves the count
    // at 2.
    platform::Semaphore semaphore(0, 2);
    EXPECT_EQ(semaphore.Wait(10), WaitResult::Timeout);
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.Release());
    EXPECT_FALSE(semaphore.Release()) << "past the maximum is refused";
    EXPECT_EQ(semaphore.Count(), 2);
    EXPECT_EQ(semaphore.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(semaphore.Wait(0), WaitResult::Signalled);
    EXPECT_EQ(semaphore.Wait(0), WaitResult::Timeout);
    semaphore.Close();
    EXPECT_EQ(semaphore.Wait(1000), WaitResult::Failed);
}
