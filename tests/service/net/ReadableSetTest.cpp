// The set of sockets the Ethernet reader waits on: which sockets it reports, and that a socket
// taken out of watch neither shows nor hides its input for good.

#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/ReadableSet.h"

namespace {

// Two socket pairs are registered in one set, and each test sends, closes or changes the watch on
// them before it asks Wait which near ends are readable. Wait takes the socket numbers from the
// caller and fills a flag for each, in the same order. A socket out of watch keeps its input for
// later, while a hang-up is reported regardless.
constexpr int kGenerousWaitMs = 5000;
constexpr int kShortWaitMs = 30;

// Two connected stream sockets; closed at the end.
struct SocketPair {
    int ends[2] = {-1, -1};
    // A constructor cannot use ASSERT, which returns from the function on failure, so EXPECT
    // records the error.
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~SocketPair() { Close(); }
    void Close()
    {
        for (int& end : ends) {
            if (end >= 0) ::close(end);
            // Makes a second Close harmless. Otherwise the destructor could close a number that
            // the system has since given to another socket.
            end = -1;
        }
    }
    int Near() const { return ends[0]; }
    void SendFromFar(char byte = 'x') const { ASSERT_EQ(::send(ends[1], &byte, 1, 0), 1); }
};

class ReadableSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(set.Add(first.Near()));
        ASSERT_TRUE(set.Add(second.Near()));
    }

    TervoError Wait(int timeoutMs)
    {
        // The order fixes the meaning of the flags: readable[0] belongs to first and readable[1]
        // to second.
        const int sockets[2] = {first.Near(), second.Near()};
        return set.Wait(sockets, 2, timeoutMs, readable);
    }

    SocketPair first;
    SocketPair second;
    sockets::ReadableSet set;
    // Starts as true, so a Wait that left the flags untouched on a time-out would be noticed.
    bool readable[2] = {true, true};
};

TEST_F(ReadableSetTest, ReportsWhichSocketsAreReadable)
{
    EXPECT_EQ(Wait(kShortWaitMs), tervo::ERR_TIMEOUT);
    EXPECT_FALSE(readable[0]);
    EXPECT_FALSE(readable[1]);

    second.SendFromFar();
    ASSERT_EQ(Wait(kGenerousWaitMs), tervo::RESULT_OK);
    EXPECT_FALSE(readable[0]);
    EXPECT_TRUE(readable[1]);
}

TEST_F(ReadableSetTest, ASocketOutOfWatchIsPassedOverUntilWatchedAgain)
{
    ASSERT_TRUE(set.Watch(first.Near(), false));
    first.SendFromFar();
    EXPECT_EQ(Wait(kShortWaitMs), tervo::ERR_TIMEOUT);

    ASSERT_TRUE(set.Watch(first.Near(), true));
    // A wait of zero is enough, because the byte that came while the socket was out of watch is
    // still there.
    ASSERT_EQ(Wait(0), tervo::RESULT_OK);
    EXPECT_TRUE(readable[0]);
}

TEST_F(ReadableSetTest, WatchingASocketWithInputWaitingWakesTheWaiter)
{
    ASSERT_TRUE(set.Watch(first.Near(), false));
    first.SendFromFar();
    TervoError waited = tervo::ERR_SYSTEM;
    std::thread waiter([&] { waited = Wait(kGenerousWaitMs); });
    // Gives the other thread time to enter Wait, so that the change of watch has a sleeping waiter
    // to wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortWaitMs));
    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_TRUE(set.Watch(first.Near(), true));
    waiter.join();
    EXPECT_EQ(waited, tervo::RESULT_OK);
    EXPECT_TRUE(readable[0]);
    // Shows that the waiter was woken by the change and did not sit out its whole time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - resumed,
              std::chrono::milliseconds(kGenerousWaitMs));
}

TEST_F(ReadableSetTest, AHangUpIsReportedEvenOutOfWatch)
{
    ASSERT_TRUE(set.Watch(first.Near(), false));
    ::close(first.ends[1]);
    // Keeps the destructor from closing this number a second time.
    first.ends[1] = -1;
    ASSERT_EQ(Wait(kGenerousWaitMs), tervo::RESULT_OK);
    EXPECT_TRUE(readable[0]);
}

TEST_F(ReadableSetTest, AClosedSocketLeavesTheSetAndItsNumberCanComeBack)
{
    const int number = first.Near();
    first.Close();
    const int none[1] = {number};
    // Closing was enough to take the socket out of the set; its old number now yields a time-out
    // and no stale report.
    EXPECT_EQ(set.Wait(none, 1, kShortWaitMs, readable), tervo::ERR_TIMEOUT);

    SocketPair again;  // most likely gets the number just freed
    ASSERT_TRUE(set.Add(again.Near()));
    again.SendFromFar();
    const int sockets[1] = {again.Near()};
    ASSERT_EQ(set.Wait(sockets, 1, kGenerousWaitMs, readable), tervo::RESULT_OK);
    EXPECT_TRUE(readable[0]);
}

TEST(ReadableSet, AnEmptySetHasNothingToWaitOn)
{
    sockets::ReadableSet set;
    EXPECT_FALSE(set.IsOpen());
    EXPECT_FALSE(set.Watch(0, false));
    EXPECT_FALSE(set.Add(-1));
    // The refused Add did not open the set, so Wait reports an invalid source instead of a
    // time-out.
    EXPECT_EQ(set.Wait(nullptr, 0, 0, nullptr), tervo::ERR_INVALID_SOURCE);
}

}  // namespace
