// Sockets tied to one interface, as the BOOTP server needs them: they hear the limited
// broadcast of their interface, and their broadcasts leave through it. Run in a
// namespace of its own, so that no broadcast reaches a real network.

#include <cstdlib>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CUdpSrvCore.h"
#include "support/PrivateNetwork.h"

namespace {

// Each test first requires a private network and then sets up UDP sockets tied to the interface
// that holds a given address. They exchange broadcasts over loopback, share one port number
// between two interfaces, and look up the device behind a labelled address. Extra interfaces and
// addresses are made with shell commands, and a test is skipped where these fail.
constexpr int kGenerousWaitMs = 5000;

bool RunQuietly(const std::string& command)
{
    // Only the exit status counts. A missing tool or missing rights give a nonzero status, which
    // the callers turn into a skip.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(UdpSrvCoreNetns, InterfaceSocketHearsTheLimitedBroadcast)
{
    REQUIRE_PRIVATE_NETWORK();
    CUdpSrvCore server;
    const TervoError setup = server.SetupServerOnInterface(kLoopbackAddress, 0);
    ASSERT_EQ(setup, tervo::RESULT_OK);
    EXPECT_EQ(server.InterfaceAddress().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // Loopback has an 8-bit prefix, so only the first byte of the mask is set.
    EXPECT_EQ(server.Netmask().sin_addr.s_addr, htonl(0xFF000000u));

    CUdpSrvCore client;
    ASSERT_EQ(client.SetupServerOnInterface(kLoopbackAddress, 0), tervo::RESULT_OK);
    // A null address stands for the limited broadcast, which the reply below names outright.
    ASSERT_EQ(client.SendTo("request", 7, nullptr, server.Port()), tervo::RESULT_OK);
    char out[16] = {};
    EXPECT_EQ(server.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr), 7);
    EXPECT_STREQ(out, "request");

    // The answer goes back the same way.
    ASSERT_EQ(server.SendTo("reply", 5, "255.255.255.255", client.Port()), tervo::RESULT_OK);
    EXPECT_EQ(client.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr), 5);
}

TEST(UdpSrvCoreNetns, OnePortOnEachInterface)
{
    REQUIRE_PRIVATE_NETWORK();
    if (!RunQuietly("ip link add tervo0 type veth peer name tervo1") ||
        !RunQuietly("ip addr add 198.18.0.1/24 brd + dev tervo0") ||
        !RunQuietly("ip link set tervo0 up") || !RunQuietly("ip link set tervo1 up"))
        GTEST_SKIP() << "cannot make a veth pair here";

    CUdpSrvCore onLoopback;
    ASSERT_EQ(onLoopback.SetupServerOnInterface(kLoopbackAddress, 0), tervo::RESULT_OK);
    CUdpSrvCore onVeth;
    // The port chosen for loopback is free on the other interface, whereas a second socket on
    // loopback with that port is refused below.
    EXPECT_EQ(onVeth.SetupServerOnInterface("198.18.0.1", onLoopback.Port()), tervo::RESULT_OK);
    EXPECT_EQ(ntohl(onVeth.BroadcastAddress().sin_addr.s_addr), 0xC61200FFu);  // 198.18.0.255
    CUdpSrvCore again;
    EXPECT_EQ(again.SetupServerOnInterface(kLoopbackAddress, onLoopback.Port()),
              tervo::ERR_INIT_FAILED);
}

TEST(UdpSrvCoreNetns, LabelledAddressBelongsToItsDevice)
{
    REQUIRE_PRIVATE_NETWORK();
    // The text lo:5 is just a label on the address. The device is still lo, so a setup that took
    // the label for a device name would fail.
    if (!RunQuietly("ip addr add 127.0.0.5/8 dev lo label lo:5"))
        GTEST_SKIP() << "cannot add an address here";
    CUdpSrvCore server;
    EXPECT_EQ(server.SetupServerOnInterface("127.0.0.5", 0), tervo::RESULT_OK);
}

TEST(UdpSrvCoreNetns, InterfaceSetupRefusals)
{
    REQUIRE_PRIVATE_NETWORK();
    CUdpSrvCore server;
    EXPECT_EQ(server.SetupServerOnInterface("192.0.2.77", 0), tervo::ERR_NOT_FOUND);
    EXPECT_EQ(server.SetupServerOnInterface(nullptr, 0), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(server.SetupServerOnInterface(kLoopbackAddress, -1), tervo::ERR_INVALID_ARGUMENT);
    ASSERT_EQ(server.SetupServerOnInterface(kLoopbackAddress, 0), tervo::RESULT_OK);
    // The failed attempts above leave the object usable, but after one success a further setup is
    // refused.
    EXPECT_EQ(server.SetupServerOnInterface(kLoopbackAddress, 0), tervo::ERR_NOT_AVAILABLE);
}

}  // namespace
