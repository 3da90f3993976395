/*
 * Checks a bounded queue whose items and semaphore have to stay in step: a push adds to both, a
 * pop takes from both, and a refused pop or a clear must leave them matching. Most tests work on
 * one thread with a wait of 0, so an unexpected lack of data shows at once. The others push from a
 * second thread to show that a waiting reader is woken.
 */
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "transport/ResponseQueue.h"

namespace {

// Push takes the item over only if it succeeds. After a refusal the item is still held by the
// local pointer and is freed on return.
TervoError PushText(ResponseQueue& queue, const std::string& text, TervoError status = 0)
{
    ResponseItemPtr item =
        MakeResponseItem(text.data(), static_cast<std::uint16_t>(text.size()), status);
    return queue.Push(item);
}

std::string Text(const ResponseItemPtr& item)
{
    return std::string(reinterpret_cast<const char*>(item->Data.get()), item->Size);
}

}  // namespace

TEST(ResponseQueue, FirstInFirstOut)
{
    ResponseQueue queue;
    ASSERT_EQ(PushText(queue, "one", -208), 0);
    ASSERT_EQ(PushText(queue, "two"), 0);
    EXPECT_EQ(queue.Count(), 2);
    ResponseItemPtr item;
    // room works both ways: it gives the space available, here 100, and comes back as the size of
    // the item taken, 3.
    std::uint16_t room = 100;
    ASSERT_EQ(queue.Pop(item, &room, 0), 0);
    EXPECT_EQ(Text(item), "one");
    EXPECT_EQ(item->Status, -208);
    EXPECT_EQ(room, 3);
    ASSERT_EQ(queue.Pop(item, nullptr, 0), 0);
    EXPECT_EQ(Text(item), "two");
    EXPECT_EQ(queue.Pop(item, nullptr, 0), tervo::ERR_NO_DATA);
}

TEST(ResponseQueue, AnItemTooLargeForTheRoomStaysForALaterRead)
{
    ResponseQueue queue;
    ASSERT_EQ(PushText(queue, "0123456789"), 0);
    ResponseItemPtr item;
    std::uint16_t room = 4;
    // The result is the same as for an empty queue, although Count() is still 1. The next try has
    // exactly the 10 bytes needed, which is enough.
    EXPECT_EQ(queue.Pop(item, &room, 0), tervo::ERR_NO_DATA);
    EXPECT_EQ(room, 0);
    EXPECT_EQ(queue.Count(), 1);
    room = 10;
    ASSERT_EQ(queue.Pop(item, &room, 0), 0) << "the semaphore was restored with the item";
    EXPECT_EQ(Text(item), "0123456789");
}

TEST(ResponseQueue, FullQueueDropsAndReportsOnce)
{
    ResponseQueue queue;
    for (int i = 0; i < ResponseQueue::kCapacity; ++i)
        ASSERT_EQ(PushText(queue, "x"), 0);
    ResponseItemPtr extra = MakeResponseItem("y", 1, 0);
    ASSERT_EQ(queue.Push(extra), tervo::ERR_BUFFER_TOO_SMALL);
    ASSERT_TRUE(extra) << "a refused item stays with the caller";
    // Push does not count the refusal itself. The caller does so here, which is why Dropped() is 1
    // and not 2.
    queue.CountDropped(tervo::ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(queue.TakeLastError(), tervo::ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(queue.Dropped(), 1u);
    EXPECT_EQ(queue.TakeLastError(), 0) << "cleared by the poll that reported it";
    EXPECT_EQ(queue.Dropped(), 1u) << "the drop count only grows";
}

TEST(ResponseQueue, PopWaitsForAPushFromAnotherThread)
{
    ResponseQueue queue;
    std::thread producer([&] {
        // The delay lets the pop below start waiting before the item comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PushText(queue, "late");
    });
    ResponseItemPtr item;
    EXPECT_EQ(queue.Pop(item, nullptr, 5000), 0);
    producer.join();
    EXPECT_EQ(Text(item), "late");
    EXPECT_EQ(queue.Pop(item, nullptr, 20), tervo::ERR_NO_DATA) << "times out when nothing comes";
}

TEST(ResponseQueue, WaitForItemWakesOnAPushAndLeavesTheItem)
{
    ResponseQueue queue;
    EXPECT_EQ(queue.WaitForItem(0), tervo::ERR_NO_DATA);
    EXPECT_EQ(queue.WaitForItem(20), tervo::ERR_NO_DATA) << "times out when nothing comes";
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PushText(queue, "late");
    });
    // This wait has no limit, so it ends only through the producer's push.
    EXPECT_EQ(queue.WaitForItem(kTransportWaitForever), 0);
    producer.join();
    EXPECT_EQ(queue.WaitForItem(0), 0) << "the wait took nothing";
    ResponseItemPtr item;
    ASSERT_EQ(queue.Pop(item, nullptr, 0), 0);
    EXPECT_EQ(Text(item), "late");
    EXPECT_EQ(queue.WaitForItem(0), tervo::ERR_NO_DATA);
}

TEST(ResponseQueue, ClearFreesItemsAndDrainsTheSemaphore)
{
    ResponseQueue queue;
    for (int i = 0; i < 5; ++i)
        PushText(queue, "x");
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    ResponseItemPtr item;
    // If Clear freed the items but left the semaphore at 5, this pop would be let through to an
    // empty queue.
    EXPECT_EQ(queue.Pop(item, nullptr, 0), tervo::ERR_NO_DATA);
    ASSERT_EQ(PushText(queue, "after"), 0);
    ASSERT_EQ(queue.Pop(item, nullptr, 0), 0);
    EXPECT_EQ(Text(item), "after");
}

TEST(ResponseQueue, ItemsWithoutBytes)
{
    // With no data the given size of 5 is ignored, so Size does not promise bytes that are not
    // there.
    ResponseItemPtr empty = MakeResponseItem(nullptr, 5, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Size, 0);
    EXPECT_FALSE(empty->Data);
    EXPECT_EQ(QueueIndexOf(READ_MESSAGE), 3);
    // READ_ANY stands for no single queue, so the result has to be checked before it is used as an
    // index.
    EXPECT_EQ(QueueIndexOf(READ_ANY), -1);
}

TEST(ResponseQueue, APushWakesTheThreadThatWaitsOnOtherWorkToo)
{
    ResponseQueue queue;
    platform::ManualResetEvent work;
    ResponseItemPtr item;
    ASSERT_EQ(PushText(queue, "before"), 0);
    EXPECT_EQ(work.Wait(0), platform::WaitResult::Timeout) << "no event given yet";
    ASSERT_EQ(queue.Pop(item, nullptr, 0), 0);

    // Set before the thread starts, so its push cannot come before the event is known to the
    // queue.
    queue.WakeOnPush(&work);
    std::thread reader([&] { PushText(queue, "output"); });
    EXPECT_EQ(work.Wait(5000), platform::WaitResult::Signalled);
    reader.join();
    ASSERT_EQ(queue.Pop(item, nullptr, 0), 0) << "the wake took nothing";
    EXPECT_EQ(Text(item), "output");

    // The event stays signalled until it is reset. Without this the last wait would see the
    // earlier push and not show that nullptr detached the event.
    work.Reset();
    queue.WakeOnPush(nullptr);
    ASSERT_EQ(PushText(queue, "after"), 0);
    EXPECT_EQ(work.Wait(0), platform::WaitResult::Timeout);
}
