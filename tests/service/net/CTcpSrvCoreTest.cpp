// The listener on loopback with ephemeral ports.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CTcpCore.h"
#include "net/CTcpSrvCore.h"
#include "support/LoopbackSockets.h"
#include "support/TcpPeer.h"

namespace {

using testsupport::LocalAddress;
using testsupport::TcpPeer;

// The tests connect plain peers to a listener on loopback and accept them into session sockets.
// Connecting may come before Accept on the same thread, because the system queues the finished
// connection. They check the bound address and port, the refusals of Listen and Accept, the
// options of an accepted socket, and that a port can be used again after Close. Port 0 asks the
// system for a free port, which Port then reports for the peers to use.
TcpPeer ConnectTo(int port)
{
    return TcpPeer(kLoopbackAddress, static_cast<std::uint16_t>(port));
}

TEST(TcpSrvCore, ListensOnTheGivenAddressAndReportsThePort)
{
    CTcpSrvCore listener;
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    EXPECT_TRUE(listener.IsListening());
    const sockaddr_in bound = LocalAddress(listener.Socket());
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(bound.sin_port), listener.Port());
    EXPECT_NE(listener.Port(), 0);
}

TEST(TcpSrvCore, ListenRefusesASecondListenAndAnAddressThatIsNotDotted)
{
    CTcpSrvCore listener;
    // Names are not resolved, not even this one; the address must be in dotted form.
    EXPECT_EQ(listener.Listen("localhost", 0), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(listener.Listen(nullptr, 0), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_FALSE(listener.IsListening());
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    const int port = listener.Port();
    EXPECT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::ERR_NOT_AVAILABLE);
    // The refused call leaves the first listener and its port as they were.
    EXPECT_EQ(listener.Port(), port);
}

TEST(TcpSrvCore, ListenFailsOnAPortInUse)
{
    CTcpSrvCore first;
    ASSERT_EQ(first.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    CTcpSrvCore second;
    // A port with an active listener is refused, in contrast to one on which only closed
    // connections linger, as the last test shows.
    EXPECT_EQ(second.Listen(kLoopbackAddress, static_cast<std::uint16_t>(first.Port())),
              tervo::ERR_INIT_FAILED);
    EXPECT_FALSE(second.HasSocket());
}

TEST(TcpSrvCore, AcceptWithoutAClientTimesOut)
{
    CTcpSrvCore listener;
    CTcpCore target;
    // The same target serves the calls in turn: before Listen the result is closed, a null target
    // is then refused, and only the last call really waits for a client.
    EXPECT_EQ(listener.Accept(&target), tervo::ERR_CLOSED);
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    EXPECT_EQ(listener.Accept(nullptr), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(listener.Accept(&target), tervo::ERR_TIMEOUT);
    EXPECT_FALSE(target.IsAttached());
}

TEST(TcpSrvCore, AcceptIntoAnAttachedTargetIsRefusedAndTheConnectionClosed)
{
    CTcpSrvCore listener;
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    CTcpCore target;
    TcpPeer first = ConnectTo(listener.Port());
    ASSERT_EQ(listener.Accept(&target), tervo::RESULT_OK);
    TcpPeer second = ConnectTo(listener.Port());
    // The waiting connection is taken from the queue and closed, not left there, so the second
    // client learns at once that it will not be served.
    EXPECT_EQ(listener.Accept(&target), tervo::ERR_NOT_AVAILABLE);
    char byte;
    // A return of 0 from recv means an orderly close by the other side.
    EXPECT_EQ(::recv(second.Fd(), &byte, 1, 0), 0);
}

TEST(TcpSrvCore, AcceptedConnectionsSendWithoutDelay)
{
    CTcpSrvCore listener;
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    CTcpCore target;
    TcpPeer peer = ConnectTo(listener.Port());
    ASSERT_EQ(listener.Accept(&target), tervo::RESULT_OK);
    // Starts at zero so that a nonzero value can only come from the socket.
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(target.Socket(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

// The service must be able to listen again at once after a stop, although the
// connections it closed linger on its port.
TEST(TcpSrvCore, ListensAgainOnItsPortWhileClosedConnectionsLinger)
{
    CTcpSrvCore listener;
    ASSERT_EQ(listener.Listen(kLoopbackAddress, 0), tervo::RESULT_OK);
    // Kept now because Close sets the reported port back to 0.
    const auto port = static_cast<std::uint16_t>(listener.Port());
    TcpPeer client = ConnectTo(port);
    {
        CTcpCore session;
        ASSERT_EQ(listener.Accept(&session), tervo::RESULT_OK);
    }  // the service closes first, so its side of the connection lingers
    char byte;
    // Waits until the service's close has reached the client. If the client closed first, the
    // lingering state would be on its side and the listener's port would not be put to the test.
    ASSERT_EQ(::recv(client.Fd(), &byte, 1, 0), 0);
    client.Close();

    listener.Close();
    EXPECT_FALSE(listener.IsListening());
    EXPECT_EQ(listener.Port(), 0);
    // Binding to a port with lingering connections fails unless the socket allows address reuse,
    // so success here depends on Listen asking for it.
    EXPECT_EQ(listener.Listen(kLoopbackAddress, port), tervo::RESULT_OK);
}

}  // namespace
