// The one wait over several sockets of the family.

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CTcpCore.h"
#include "net/CUdpSrvCore.h"
#include "net/SocketWait.h"

namespace {

// Limit for waits that should end early. It is spent in full only when a test is about to fail, so
// a slow machine has time to spare.
constexpr int kGenerousWaitMs = 5000;

class SocketWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so the two servers cannot collide. Senders
        // ask busy.Port() for the real number.
        ASSERT_EQ(quiet.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
        ASSERT_EQ(busy.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
    }

    CUdpSrvCore quiet;
    CUdpSrvCore busy;
    CTcpCore unattached;  // has no socket
};

TEST_F(SocketWaitTest, RefusesNoArrayAndNoSocket)
{
    // Neither entry offers a socket: one object has none and one pointer is null. Nothing is left
    // to wait for, which is reported as an invalid source instead of as a time-out.
    CNetBase* none[] = {&unattached, nullptr};
    EXPECT_EQ(WaitForReadable(nullptr, 1, 0), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(WaitForReadable(none, 2, kGenerousWaitMs), tervo::ERR_INVALID_SOURCE);
    CNetBase* one[] = {&quiet};
    // A count of 0 hides quiet, although the array holds it.
    EXPECT_EQ(WaitForReadable(one, 0, kGenerousWaitMs), tervo::ERR_INVALID_SOURCE);
}

TEST_F(SocketWaitTest, QuietSocketsTimeOut)
{
    // The object without a socket is passed over and does not fail the wait, and listing quiet
    // twice is allowed.
    CNetBase* objects[] = {&unattached, &quiet, &busy, &quiet};
    EXPECT_EQ(WaitForReadable(objects, 4, 50), tervo::ERR_TIMEOUT);
    EXPECT_EQ(WaitForReadable(objects, 4, -5), tervo::ERR_TIMEOUT);  // counts as 0
}

TEST_F(SocketWaitTest, AnyReadableSocketEndsTheWait)
{
    // quiet is the sender, so the datagram waits at busy and quiet itself has nothing to read.
    ASSERT_EQ(quiet.SendTo("x", 1, kLoopbackAddress, busy.Port()), tervo::RESULT_OK);
    CNetBase* objects[] = {&unattached, &quiet, &busy};
    EXPECT_EQ(WaitForReadable(objects, 3, kGenerousWaitMs), tervo::RESULT_OK);
    // Only the socket with data is readable on its own.
    CNetBase* quietOnly[] = {&quiet};
    EXPECT_EQ(WaitForReadable(quietOnly, 1, 0), tervo::ERR_TIMEOUT);
    CNetBase* busyOnly[] = {&busy};
    // The earlier wait over three objects did not consume the datagram, so busy is still readable
    // here.
    EXPECT_EQ(WaitForReadable(busyOnly, 1, 0), tervo::RESULT_OK);
}

TEST_F(SocketWaitTest, DescriptorWaitSkipsInvalidDescriptors)
{
    ASSERT_EQ(quiet.SendTo("x", 1, kLoopbackAddress, busy.Port()), tervo::RESULT_OK);
    const int none[] = {-1, -1};
    EXPECT_EQ(sockets::WaitForReadableDescriptors(none, 2, 0), tervo::ERR_INVALID_SOURCE);
    EXPECT_EQ(sockets::WaitForReadableDescriptors(nullptr, 1, 0), tervo::ERR_INVALID_ARGUMENT);
    const int quietOnly[] = {-1, quiet.Socket()};
    EXPECT_EQ(sockets::WaitForReadableDescriptors(quietOnly, 2, 20), tervo::ERR_TIMEOUT);
    const int both[] = {quiet.Socket(), -1, busy.Socket()};
    EXPECT_EQ(sockets::WaitForReadableDescriptors(both, 3, kGenerousWaitMs), tervo::RESULT_OK);
}

TEST_F(SocketWaitTest, DescriptorWaitTellsWhichAreReadable)
{
    const int sockets[] = {quiet.Socket(), -1, busy.Socket(), quiet.Socket()};
    // The flags start as true, so the time-out passes only if the call clears each of them, the
    // one for -1 included.
    bool readable[4] = {true, true, true, true};
    EXPECT_EQ(sockets::WaitForReadableDescriptors(sockets, 4, 0, readable), tervo::ERR_TIMEOUT);
    EXPECT_FALSE(readable[0] || readable[1] || readable[2] || readable[3])
        << "none after a time-out";

    ASSERT_EQ(quiet.SendTo("x", 1, kLoopbackAddress, busy.Port()), tervo::RESULT_OK);
    EXPECT_EQ(sockets::WaitForReadableDescriptors(sockets, 4, kGenerousWaitMs, readable),
              tervo::RESULT_OK);
    EXPECT_FALSE(readable[0]);
    EXPECT_FALSE(readable[1]) << "a skipped descriptor is never readable";
    EXPECT_TRUE(readable[2]);
    EXPECT_FALSE(readable[3]) << "a descriptor listed twice is told the same both times";
}

}  // namespace
