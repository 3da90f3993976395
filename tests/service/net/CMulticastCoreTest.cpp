// The search socket sends to the controllers' group out of the loopback interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CMulticastCore.h"

namespace {

constexpr char kSearchGroup[] = "239.255.19.56";
constexpr char kSearchQuery[] = "\x12\x16\r";
constexpr int kGenerousWaitMs = 5000;

// A listener of the group on loopback, as a controller would be on its network.
bool JoinGroupOnLoopback(const CUdpSrvCore& member)
{
    ip_mreq request{};
    ::inet_pton(AF_INET, kSearchGroup, &request.imr_multiaddr);
    request.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    return ::setsockopt(member.Socket(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) ==
           0;
}

TEST(MulticastCore, SearchQueryReachesAGroupMemberThroughLoopback)
{
    CUdpSrvCore member;
    ASSERT_EQ(member.SetupServer(nullptr, 0), tervo::RESULT_OK);
    // A failed join says something about the host, not about the search socket, so the test is
    // skipped rather than failed.
    if (!JoinGroupOnLoopback(member)) GTEST_SKIP() << "this host cannot join a group on loopback";

    CMulticastCore search;
    ASSERT_EQ(search.SetupServer(nullptr, 0), tervo::RESULT_OK);
    ASSERT_EQ(search.SetInterface(kLoopbackAddress), tervo::RESULT_OK);
    ASSERT_EQ(search.SendTo(kSearchQuery, 3, kSearchGroup, member.Port()), tervo::RESULT_OK);

    // The zero fill ends the three received bytes as a string for the text comparison below.
    char out[16] = {};
    char address[32] = {};
    int port = 0;
    EXPECT_EQ(member.Recv(out, sizeof out, kGenerousWaitMs, address, sizeof address, &port), 3);
    EXPECT_STREQ(out, kSearchQuery);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, search.Port());
}

TEST(MulticastCore, SetInterfaceNeedsASocketAndAnAddressOfThisHost)
{
    CMulticastCore search;
    EXPECT_EQ(search.SetInterface(kLoopbackAddress), tervo::ERR_CLOSED);
    ASSERT_EQ(search.SetupServer(nullptr, 0), tervo::RESULT_OK);
    EXPECT_EQ(search.SetInterface("not-an-address"), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(search.SetInterface("192.0.2.77"), tervo::ERR_SYSTEM);  // on no interface
}

}  // namespace
