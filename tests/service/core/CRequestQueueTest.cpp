/*
 * Exercises a queue that hands request items from posting threads to a taker. Items arrive through
 * Post, which places them ahead of data items, or through PostData, which appends them with a
 * copied or handed-over payload; Take removes the head and gives the caller ownership. Posts set a
 * signal and Take resets it, so a consumer calls Take until it gets nothing and only then waits. A
 * close result or a limit makes a post return an error instead of queueing the item.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "core/CRequestQueue.h"
#include "core/GuardedList.h"

using platform::WaitResult;

namespace {

// Upper bound for waits that are expected to succeed: a lost signal fails the test after ten
// seconds instead of hanging it.
constexpr std::uint32_t kGenerousWaitMs = 10000;

// A header told apart by its sequence number.
tervo::DataHeader Header(std::uint8_t id)
{
    tervo::DataHeader header{};
    header.Cmd = 5;
    header.Id = id;
    return header;
}

RequesterInfo Requester(TervoId id, const char* name)
{
    RequesterInfo requester;
    requester.Id = id;
    // strncpy adds no NUL when it cuts a name, so the last byte has to be zero already from the
    // initialisation of RequesterInfo.
    std::strncpy(requester.Name, name, sizeof requester.Name - 1);
    requester.Kind = REQUESTER_IO_CLIENT;
    return requester;
}

// Sequence numbers of the queued items, head first.
std::vector<int> Order(CRequestQueue& queue)
{
    std::vector<int> ids;
    // Held for the whole walk, because a post or take on another thread could change the links
    // between two steps.
    platform::CriticalSectionLock hold(queue.Lock());
    for (RequestItem* item = queue.Items().head; item != nullptr; item = item->next) {
        ids.push_back(item->Header.Id);
    }
    return ids;
}

}  // namespace

TEST(CRequestQueue, UrgentItemsGoAheadOfNormalOnesAndKeepTheirOrder)
{
    // Each case: the queue's items as 'U' (Post) or 'N' (PostData), numbered from 1 in
    // posting order, and the order in which they must be taken.
    struct Case {
        const char* posts;
        std::vector<int> expected;
    };
    // For "UNNU", item 1 is urgent, 2 and 3 queue behind it, and urgent 4 goes after 1 but before
    // 2, giving 1, 4, 2, 3.
    const Case cases[] = {
        {"U", {1}},
        {"NNN", {1, 2, 3}},
        {"UNNU", {1, 4, 2, 3}},
        {"NNUU", {3, 4, 1, 2}},
        {"NUNU", {2, 4, 1, 3}},
        {"UUN", {1, 2, 3}},
    };
    const RequesterInfo requester = Requester(2001, "cln:tcp:127.0.0.1:50000");
    for (const Case& c : cases) {
        CRequestQueue queue;
        std::uint8_t id = 1;
        for (const char* kind = c.posts; *kind != '\0'; ++kind, ++id) {
            TervoError result = *kind == 'U' ? queue.Post(requester, Header(id))
                                             : queue.PostData(requester, Header(id), "x", 1, 0);
            ASSERT_EQ(result, 0);
        }
        // Order only reads the list, so the same items can then be taken to compare the stored
        // order with the delivered one.
        EXPECT_EQ(Order(queue), c.expected) << c.posts;
        std::vector<int> taken;
        while (auto item = queue.Take())
            taken.push_back(item->Header.Id);
        EXPECT_EQ(taken, c.expected) << c.posts;
    }
}

TEST(CRequestQueue, PostDataCopiesEverythingAndEndsTheDataInNul)
{
    CRequestQueue queue;
    const RequesterInfo requester = Requester(2002, "cln:tcp:127.0.0.1:50001");
    tervo::DataHeader header = Header(9);
    header.Wait = 500;
    header.DataSize = 3;
    // A nonzero reserved byte lets the memcmp below notice a header copied only in part.
    header.Reserved[2] = 0xAB;
    char data[] = {'A', 'B', 'C'};
    ASSERT_EQ(queue.PostData(requester, header, data, 3, -201), 0);
    data[0] = 'Z';  // the queue holds its own copy

    std::unique_ptr<RequestItem> item = queue.Take();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Urgent, 0);
    EXPECT_EQ(item->Result, -201);
    EXPECT_EQ(item->Requester.Id, 2002);
    EXPECT_STREQ(item->Requester.Name, requester.Name);
    EXPECT_EQ(std::memcmp(&item->Header, &header, sizeof header), 0);
    EXPECT_EQ(item->Size, 3u);
    ASSERT_TRUE(item->Data);
    // The fourth byte compared is the literal's own NUL, one past Size; an 'A' in front also shows
    // that the later 'Z' did not reach the item.
    EXPECT_EQ(std::memcmp(item->Data.get(), "ABC", 4), 0) << "three bytes and a NUL";

    // The header still says DataSize 3, yet the item's Size must be 0: it follows the size
    // argument, not the header.
    ASSERT_EQ(queue.PostData(requester, header, nullptr, 0, 0), 0);
    item = queue.Take();
    EXPECT_FALSE(item->Data);
    EXPECT_EQ(item->Size, 0u);

    ASSERT_EQ(queue.Post(requester, header), 0);
    item = queue.Take();
    EXPECT_EQ(item->Urgent, 1);
    EXPECT_EQ(item->Result, 0);
    EXPECT_FALSE(item->Data);
}

TEST(CRequestQueue, PostDataCanTakeOverTheCallersBuffer)
{
    CRequestQueue queue;
    ByteBuffer buffer = AllocateZeroed(5);
    // Noted before the move, since buffer may no longer own the bytes afterwards.
    const std::uint8_t* address = buffer.get();
    ASSERT_EQ(queue.PostData(RequesterInfo{}, Header(1), std::move(buffer), 4, 0), 0);
    std::unique_ptr<RequestItem> item = queue.Take();
    EXPECT_EQ(item->Data.get(), address) << "handed over, not copied";
    EXPECT_EQ(item->Size, 4u);
}

TEST(CRequestQueue, ClosedQueueRefusesWithItsResultAndKeepsWhatItHolds)
{
    CRequestQueue queue;
    const RequesterInfo requester = Requester(2003, "cln:tcp:127.0.0.1:50002");
    ASSERT_EQ(queue.PostData(requester, Header(1), "a", 1, 0), 0);

    queue.Close(tervo::ERR_SERVER_FAILURE);
    EXPECT_FALSE(queue.IsOpen());
    EXPECT_EQ(queue.PostData(requester, Header(2), "b", 1, 0), tervo::ERR_SERVER_FAILURE);
    EXPECT_EQ(queue.PostData(requester, Header(3), AllocateZeroed(2), 1, 0),
              tervo::ERR_SERVER_FAILURE);
    EXPECT_EQ(queue.Post(requester, Header(4)), tervo::ERR_SERVER_FAILURE);
    EXPECT_EQ(Order(queue), (std::vector<int>{1}));

    // The new result replaces the earlier one, and with 0 there is no error to refuse a post with.
    queue.Close(0);
    EXPECT_EQ(queue.Post(requester, Header(5)), 0) << "closed without a result still accepts";

    queue.Close(tervo::ERR_CLOSED);
    queue.Reopen();
    // Reopening lets posts through again but does not erase the last close result, so that result
    // alone does not tell whether the queue is open.
    EXPECT_EQ(queue.CloseResult(), tervo::ERR_CLOSED);
    EXPECT_EQ(queue.PostData(requester, Header(6), "c", 1, 0), 0);
    // Urgent 5 stands ahead of 1, which survived both closings; 2, 3 and 4 were refused and left
    // no trace.
    EXPECT_EQ(Order(queue), (std::vector<int>{5, 1, 6}));
}

TEST(CRequestQueue, PostedIsSetByPostsAndResetByEveryTake)
{
    CRequestQueue queue;
    EXPECT_EQ(queue.WaitPosted(0), WaitResult::Timeout) << "not signalled at construction";
    ASSERT_EQ(queue.PostData(RequesterInfo{}, Header(1), "a", 1, 0), 0);
    ASSERT_EQ(queue.Post(RequesterInfo{}, Header(2)), 0);
    EXPECT_EQ(queue.WaitPosted(0), WaitResult::Signalled);

    EXPECT_TRUE(queue.Take());
    // The signal is a flag, not a count: two posts and one Take leave it reset with one item still
    // queued. Waiting after each Take would therefore miss that item.
    EXPECT_EQ(queue.WaitPosted(0), WaitResult::Timeout) << "reset although an item remains";
    EXPECT_EQ(GetListCount(queue), 1);

    queue.Clear();
    EXPECT_EQ(GetListCount(queue), 0);
    EXPECT_FALSE(queue.Take());
    EXPECT_EQ(queue.WaitPosted(0), WaitResult::Timeout);
}

TEST(CRequestQueue, ConsumerThatLooksBeforeWaitingGetsEveryItemInOrder)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 300;
    CRequestQueue queue;
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int n = 0; n < kPerProducer; ++n) {
                const std::string text = std::to_string(n);
                // The requester id names the producer and the text carries the running number, as
                // the 8-bit header id could not count to 299.
                queue.PostData(Requester(static_cast<TervoId>(2000 + producer), "p"), Header(0),
                               text.c_str(), static_cast<std::uint32_t>(text.size()), 0);
            }
        });
    }

    std::vector<int> lastSeen(kProducers, -1);
    int received = 0;
    bool inOrder = true;
    while (received < kProducers * kPerProducer) {
        std::unique_ptr<RequestItem> item = queue.Take();
        if (!item) {
            // A post that lands between the empty Take and this wait leaves the signal set, so the
            // wait returns at once. On a timeout the loop ends and the count below fails.
            if (queue.WaitPosted(kGenerousWaitMs) != WaitResult::Signalled) break;
            continue;
        }
        const int producer = item->Requester.Id - 2000;
        const int n = std::atoi(reinterpret_cast<const char*>(item->Data.get()));
        // Starting from -1, each producer must deliver 0, 1, 2 and so on, so a lost, repeated or
        // swapped item shows up here.
        if (n != lastSeen[producer] + 1) inOrder = false;
        lastSeen[producer] = n;
        ++received;
    }
    for (auto& producer : producers)
        producer.join();
    EXPECT_EQ(received, kProducers * kPerProducer);
    EXPECT_TRUE(inOrder) << "first in, first out for each producer";
}

TEST(CRequestQueue, AwaitItemEndsWithAPostFromAnotherThreadOrTimesOut)
{
    CRequestQueue queue;
    EXPECT_EQ(queue.AwaitItem(1), WaitResult::Timeout) << "nothing comes";
    ASSERT_EQ(queue.PostData(RequesterInfo{}, Header(1), "a", 1, 0), 0);
    // Waiting does not remove the item, which is why the Take after it still succeeds.
    EXPECT_EQ(queue.AwaitItem(0), WaitResult::Signalled) << "an item already there";
    EXPECT_TRUE(queue.Take());

    // The taker waits for the reply to its request; the reply comes, now or later.
    for (int round = 0; round < 20; ++round) {
        std::thread device([&] { queue.PostData(RequesterInfo{}, Header(2), "r", 1, 0); });
        EXPECT_EQ(queue.AwaitItem(kGenerousWaitMs), WaitResult::Signalled);
        // Joined before the assertion below, which may leave the test early; destroying a joinable
        // thread would end the whole process.
        device.join();
        std::unique_ptr<RequestItem> reply = queue.Take();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Header.Id, 2);
    }
}

TEST(CRequestQueue, DestructionFreesWhatIsLeft)
{
    // The leak checker of the sanitizer build sees anything left behind.
    CRequestQueue queue;
    // One payload is copied and one handed over, and neither is taken, so the destructor has to
    // release both kinds.
    ASSERT_EQ(queue.PostData(RequesterInfo{}, Header(1), "abc", 3, 0), 0);
    ASSERT_EQ(queue.PostData(RequesterInfo{}, Header(2), AllocateZeroed(16), 16, 0), 0);
}

TEST(CRequestQueue, LimitRefusesDataButNeverUrgentRequests)
{
    CRequestQueue queue;
    queue.SetLimit(2);
    const RequesterInfo requester = Requester(2001, "cln:tcp:127.0.0.1:50000");
    EXPECT_EQ(queue.PostData(requester, Header(1), "a", 1, 0), tervo::RESULT_OK);
    EXPECT_EQ(queue.PostData(requester, Header(2), "b", 1, 0), tervo::RESULT_OK);
    EXPECT_EQ(queue.PostData(requester, Header(3), "c", 1, 0), tervo::ERR_SERVER_BUSY);
    // Ending a connection or a session must always get through.
    EXPECT_EQ(queue.Post(requester, Header(4)), tervo::RESULT_OK);
    // The urgent item takes the count to 3, above the limit of 2.
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(Order(queue), (std::vector<int>{4, 1, 2}));

    // Taking makes room again.
    queue.Take();
    // The first Take removes urgent 4 and still leaves two items, which is the limit; the second
    // removes 1, so item 5 fits beside 2.
    queue.Take();
    EXPECT_EQ(queue.PostData(requester, Header(5), "d", 1, 0), tervo::RESULT_OK);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
}
