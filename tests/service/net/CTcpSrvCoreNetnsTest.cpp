// The listener's defaults: the client server's fixed port, on loopback only.

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CTcpSrvCore.h"
#include "support/PrivateNetwork.h"
#include "support/TcpPeer.h"

namespace {

bool CanConnect(const char* address, std::uint16_t port)
{
    return testsupport::TcpPeer(address, port).Connected();
}

TEST(TcpSrvCoreNetns, ListensOnLoopbackPort8000ByDefault)
{
    REQUIRE_PRIVATE_NETWORK();
    CTcpSrvCore listener;
    ASSERT_EQ(listener.Listen(), tervo::RESULT_OK);
    EXPECT_EQ(listener.Port(), kClientServerPort);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(listener.Socket(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(bound.sin_port), kClientServerPort);

    EXPECT_TRUE(CanConnect("127.0.0.1", kClientServerPort));
    // Another local address reaches this host too, but not a listener bound to 127.0.0.1.
    EXPECT_FALSE(CanConnect("127.0.0.2", kClientServerPort));
}

}  // namespace
