// The connect sequence's own Ethernet reads listen only to the controller: a datagram from any
// other address can neither pass for the controller's reply nor name its event handle.

#include <cstdint>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "support/PrivateNetwork.h"
#include "transport/ConnectReads.h"
#include "transport/EthTransport.h"

namespace {

// Binds two peers to the same port on two loopback addresses, so the source address is all that
// tells their datagrams apart. In each test the stranger sends first, and a read that simply took
// the oldest datagram would return the wrong bytes. The stranger then sends alone, and the read
// has to run into its timeout.
constexpr const char* kControllerAddress = "127.0.0.2";
constexpr const char* kStrangerAddress = "127.0.0.3";
constexpr std::uint16_t kCommandPort = 2300;
constexpr std::uint16_t kTransactPort = 4000;
constexpr std::uint16_t kReadMs = 500;

sockaddr_in Address(const char* ip, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// A UDP socket bound to one address and port, that sends to the service's socket.
class Peer
{
public:
    Peer(const char* ip, std::uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = Address(ip, port);
        // When socket() fails, fd_ is -1 and bind() fails on it too, so Bound() answers for both
        // calls.
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~Peer() { close(fd_); }
    bool Bound() const { return bound_; }
    void SendTo(std::uint16_t port, const std::string& bytes)
    {
        const sockaddr_in to = Address("127.0.0.1", port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    }

private:
    int fd_ = -1;
    bool bound_ = false;
};

class ConnectReadsTest : public testing::Test
{
protected:
    void OpenUdp()
    {
        // The ASSERT macros return from the enclosing function without a value, so this helper has
        // to be void.
        ASSERT_EQ(eth.EthOpen(READ_MODE_DIRECT, ETH_UDP, kControllerAddress, kCommandPort), 0);
    }
    EthTransport eth;
};

TEST_F(ConnectReadsTest, DirectReadTakesOnlyTheControllersDatagrams)
{
    REQUIRE_PRIVATE_NETWORK();
    Peer controller(kControllerAddress, kCommandPort);
    Peer stranger(kStrangerAddress, kCommandPort);
    ASSERT_TRUE(controller.Bound() && stranger.Bound());
    OpenUdp();

    // One byte from the stranger against two from the controller: the result 2 already shows whose
    // datagram was read.
    stranger.SendTo(eth.LocalCommandPort(), ":");
    controller.SendTo(eth.LocalCommandPort(), "::");
    char buffer[64] = {};
    ASSERT_EQ(ConnectDirectRead(eth, buffer, sizeof buffer, kReadMs), 2);
    EXPECT_EQ(std::string(buffer, 2), "::");

    // A stranger alone is no answer at all.
    stranger.SendTo(eth.LocalCommandPort(), ":");
    EXPECT_EQ(ConnectDirectRead(eth, buffer, sizeof buffer, kReadMs), tervo::ERR_TIMEOUT);
}

TEST_F(ConnectReadsTest, EventHandleAnswerOnlyFromTheController)
{
    REQUIRE_PRIVATE_NETWORK();
    Peer controller(kControllerAddress, kTransactPort);
    Peer stranger(kStrangerAddress, kTransactPort);
    ASSERT_TRUE(controller.Bound() && stranger.Bound());
    OpenUdp();
    // The transact port is fixed by its first use.
    ASSERT_EQ(eth.EthTransact(kTransactPort, "", 0, nullptr, 0, nullptr, 0), 0);

    // Both answers are queued on the socket before the command goes out, so the transact has to
    // pass over the first one to reach the second.
    stranger.SendTo(eth.LocalUnsolicitedPort(), "IHH");
    controller.SendTo(eth.LocalUnsolicitedPort(), "IHB");
    char reply[64] = {};
    std::uint16_t length = 0;
    ASSERT_EQ(ConnectTransact(eth, "WH\r", 3, reply, sizeof reply, &length, kReadMs), 3);
    EXPECT_EQ(std::string(reply, length), "IHB");

    stranger.SendTo(eth.LocalUnsolicitedPort(), "IHH");
    EXPECT_EQ(ConnectTransact(eth, "WH\r", 3, reply, sizeof reply, &length, kReadMs),
              tervo::ERR_TIMEOUT);
    // length still held 3 from the first transact, so 0 shows that a timeout clears it.
    EXPECT_EQ(length, 0);
}

}  // namespace
