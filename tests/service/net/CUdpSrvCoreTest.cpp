// UDP sockets on loopback with ephemeral ports.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "net/CUdpSrvCore.h"

namespace {

// A sender and a receiver, both bound to loopback on ports chosen by the system, pass datagrams to
// each other. The tests check sizes at and just past the limits, how output is cut to the caller's
// room, and the result codes for empty, late or refused traffic. Further tests use single sockets
// to check how the setup address decides the binding and the interface fields, and what the calls
// return before setup and after Close.
constexpr int kGenerousWaitMs = 5000;

// The letters a to z repeat every 26 bytes, so index 27 holds b again. A shorter result is the
// head of a longer one, which lets a test compare a cut datagram with Bytes(10).
std::string Bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

class UdpSrvCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(receiver.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
        ASSERT_EQ(sender.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
    }

    // The result covers only the local send; whether the datagram arrived shows in the receiver's
    // Recv.
    TervoError SendToReceiver(const std::string& bytes)
    {
        return sender.SendTo(bytes.data(), static_cast<int>(bytes.size()), kLoopbackAddress,
                             receiver.Port());
    }

    CUdpSrvCore receiver;
    CUdpSrvCore sender;
};

TEST_F(UdpSrvCoreTest, DatagramRoundTripWithSender)
{
    ASSERT_EQ(SendToReceiver("2001"), tervo::RESULT_OK);
    char out[64] = {};
    char address[128] = {};
    int port = 0;
    EXPECT_EQ(receiver.Recv(out, sizeof out, kGenerousWaitMs, address, sizeof address, &port), 4);
    // Recv reports 4 bytes, and the zero fill of the array ends them as a string.
    EXPECT_STREQ(out, "2001");
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, sender.Port());
}

TEST_F(UdpSrvCoreTest, LimitTo450GovernsTheSendSize)
{
    // The rows run in order on one socket: 450 bytes just fit the limit, 451 do not, and the same
    // 451 pass once the limit is lifted. The last row is the largest datagram that the receiver
    // takes.
    const struct {
        bool limit;
        std::size_t size;
        TervoError result;
    } cases[] = {
        {true, 450, tervo::RESULT_OK},
        {true, 451, tervo::ERR_BUFFER_TOO_SMALL},
        {false, 451, tervo::RESULT_OK},
        {false, kUdpReceiveBufferSize, tervo::RESULT_OK},
    };
    EXPECT_TRUE(sender.LimitTo450());  // every socket starts limited
    for (const auto& c : cases) {
        sender.SetLimitTo450(c.limit);
        const std::string bytes = Bytes(c.size);
        EXPECT_EQ(SendToReceiver(bytes), c.result) << c.size;
        // A refused send puts nothing on the network, so a Recv here would only wait for its
        // time-out.
        if (c.result != tervo::RESULT_OK) continue;
        std::vector<char> out(c.size);
        EXPECT_EQ(receiver.Recv(out.data(), static_cast<int>(out.size()), kGenerousWaitMs, nullptr,
                                0, nullptr),
                  static_cast<TervoError>(c.size));
        EXPECT_EQ(std::string(out.data(), out.size()), bytes);
    }
}

TEST_F(UdpSrvCoreTest, DatagramLongerThanTheReceiveBufferIsRefusedNotCut)
{
    // With the limit on, the sender itself could refuse the long datagram and the receiver would
    // never see it.
    sender.SetLimitTo450(false);
    ASSERT_EQ(SendToReceiver(Bytes(kUdpReceiveBufferSize + 1)), tervo::RESULT_OK);
    // Queued behind the long datagram before anything is read, so it shows whether the refusal
    // disturbs what follows.
    ASSERT_EQ(SendToReceiver("next"), tervo::RESULT_OK);
    std::vector<char> out(4096);
    EXPECT_EQ(receiver.Recv(out.data(), static_cast<int>(out.size()), kGenerousWaitMs, nullptr, 0,
                            nullptr),
              tervo::ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(receiver.LastError(), static_cast<std::uint32_t>(EMSGSIZE));
    // The refused datagram is gone whole: the next read gets the next datagram.
    EXPECT_EQ(receiver.Recv(out.data(), static_cast<int>(out.size()), kGenerousWaitMs, nullptr, 0,
                            nullptr),
              4);
    EXPECT_EQ(std::string(out.data(), 4), "next");
}

TEST_F(UdpSrvCoreTest, SmallerOutBufferGetsTheHeadAndTheWholeLength)
{
    ASSERT_EQ(SendToReceiver(Bytes(100)), tervo::RESULT_OK);
    char out[11];
    std::memset(out, '#', sizeof out);
    // The result is the datagram's whole length, 100, although only 10 bytes were copied. A caller
    // must compare it with its buffer size before it uses it as a count of valid bytes.
    EXPECT_EQ(receiver.Recv(out, 10, kGenerousWaitMs, nullptr, 0, nullptr), 100);
    EXPECT_EQ(std::string(out, 10), Bytes(10));
    // Recv was told of 10 bytes in an array of 11. The untouched filler proves that it writes
    // nothing past the given size, not even a closing zero.
    EXPECT_EQ(out[10], '#');
}

TEST_F(UdpSrvCoreTest, SenderAddressIsCutToTheRoomGiven)
{
    ASSERT_EQ(SendToReceiver("x"), tervo::RESULT_OK);
    char out[4];
    char address[6];
    // Six bytes hold the five characters of 127.0 and a closing zero. The port pointer may be null
    // when the caller does not want the port.
    EXPECT_EQ(receiver.Recv(out, sizeof out, kGenerousWaitMs, address, sizeof address, nullptr), 1);
    EXPECT_STREQ(address, "127.0");
}

TEST_F(UdpSrvCoreTest, EmptyDatagramIsMinus14)
{
    // A plain socket is needed because SendTo refuses a size of zero.
    const int raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(receiver.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(raw, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ::close(raw);
    char out[4];
    // An empty datagram gives the same code as a socket that is not set up, so the code alone does
    // not tell a caller which of the two happened.
    EXPECT_EQ(receiver.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr),
              tervo::ERR_CLOSED);
}

TEST_F(UdpSrvCoreTest, QuietSocketTimesOut)
{
    char out[4];
    EXPECT_EQ(receiver.Recv(out, sizeof out, 50, nullptr, 0, nullptr), tervo::ERR_TIMEOUT);
}

TEST_F(UdpSrvCoreTest, SendToRefusesBadArguments)
{
    // Each row breaks one rule: ports 0 and 65536 lie just outside the range for a destination,
    // then come null data, a size of zero, an address part above 255, and a host name, which is
    // not looked up.
    const struct {
        const void* data;
        int size;
        const char* address;
        int port;
    } cases[] = {
        {"x", 1, kLoopbackAddress, 0},     {"x", 1, kLoopbackAddress, 65536},
        {nullptr, 1, kLoopbackAddress, 9}, {"x", 0, kLoopbackAddress, 9},
        {"x", 1, "300.1.1.1", 9},          {"x", 1, "localhost", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sender.SendTo(c.data, c.size, c.address, c.port), tervo::ERR_INVALID_ARGUMENT)
            << c.size << " " << c.address << ":" << c.port;
}

TEST_F(UdpSrvCoreTest, SecondSetupChangesNothing)
{
    const std::uint16_t port = receiver.Port();
    EXPECT_EQ(receiver.SetupServer(nullptr, 0), tervo::ERR_NOT_AVAILABLE);
    EXPECT_EQ(receiver.Port(), port);
    EXPECT_EQ(receiver.InterfaceAddress().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // Equal fields alone would not show that the socket survived, so a datagram is sent through it
    // as well.
    ASSERT_EQ(SendToReceiver("still"), tervo::RESULT_OK);
    char out[8];
    EXPECT_EQ(receiver.Recv(out, sizeof out, kGenerousWaitMs, nullptr, 0, nullptr), 5);
}

TEST(UdpSrvCore, SetupOnOneAddressFillsTheInterfaceFields)
{
    CUdpSrvCore socket;
    ASSERT_EQ(socket.SetupServer("127.0.0.1", 0), tervo::RESULT_OK);
    EXPECT_EQ(socket.InterfaceAddress().sin_family, AF_INET);
    EXPECT_EQ(socket.InterfaceAddress().sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(socket.Netmask().sin_addr.s_addr, htonl(0xFF000000u));
    EXPECT_EQ(socket.BroadcastAddress().sin_addr.s_addr, 0u);  // loopback has none
}

TEST(UdpSrvCore, SetupWithoutADottedAddressBindsEveryAddress)
{
    // Text that is not a dotted address is no error here; it has the same effect as null. The cast
    // gives both list elements one type, without which the list's type could not be deduced.
    for (const char* address : {static_cast<const char*>(nullptr), "not-an-address"}) {
        CUdpSrvCore socket;
        ASSERT_EQ(socket.SetupServer(address, 0), tervo::RESULT_OK);
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(socket.Socket(), reinterpret_cast<sockaddr*>(&bound), &length);
        EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
        EXPECT_EQ(ntohs(bound.sin_port), socket.Port());
        // A family of 0 shows that the interface fields stay unfilled when no single address was
        // chosen.
        EXPECT_EQ(socket.InterfaceAddress().sin_family, 0);
    }
}

TEST(UdpSrvCore, SetupRefusesPortsOutsideTheRangeAndBusyPorts)
{
    CUdpSrvCore socket;
    // The values -1 and 65536 lie just outside the port range. Unlike in SendTo, 0 is allowed here
    // and lets the system choose.
    EXPECT_EQ(socket.SetupServer(nullptr, -1), tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(socket.SetupServer(nullptr, 65536), tervo::ERR_INVALID_ARGUMENT);
    ASSERT_EQ(socket.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
    CUdpSrvCore second;  // datagram sockets never share a port
    EXPECT_EQ(second.SetupServer(kLoopbackAddress, socket.Port()), tervo::ERR_INIT_FAILED);
    EXPECT_FALSE(second.IsSetUp());
}

TEST(UdpSrvCore, OperationsOutsideSetupAreMinus14)
{
    CUdpSrvCore socket;
    char out[4];
    EXPECT_EQ(socket.SendTo("x", 1, kLoopbackAddress, 9), tervo::ERR_CLOSED);
    EXPECT_EQ(socket.RecvFrom(out, sizeof out, nullptr, 0, nullptr), tervo::ERR_CLOSED);
    EXPECT_EQ(socket.Recv(out, sizeof out, 0, nullptr, 0, nullptr), tervo::ERR_CLOSED);
    ASSERT_EQ(socket.SetupServer(kLoopbackAddress, 0), tervo::RESULT_OK);
    EXPECT_EQ(socket.RecvFrom(nullptr, 4, nullptr, 0, nullptr), tervo::ERR_INVALID_ARGUMENT);
    socket.Close();
    // Close brings back the state before setup: no socket, port 0, and sends that report closed.
    EXPECT_FALSE(socket.HasSocket());
    EXPECT_EQ(socket.Port(), 0);
    EXPECT_EQ(socket.SendTo("x", 1, kLoopbackAddress, 9), tervo::ERR_CLOSED);
}

}  // namespace
