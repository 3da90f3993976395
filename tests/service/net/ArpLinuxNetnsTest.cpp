// The Linux ARP layer against real links: loopback and own addresses answer at once, a
// neighbour in a second namespace (joined by a veth pair) answers with its MAC, an absent
// address stays silent for the whole budget, and the kernel's cached entry can be removed.

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include <gtest/gtest.h>

#include "net/ArpService.h"
#include "platform/ArpResolverLinux.h"
#include "platform/ArpSocket.h"
#include "platform/Clock.h"
#include "support/LoopbackSockets.h"
#include "support/PrivateNetwork.h"
#include "support/VethNamespace.h"
#include "support/WaitFor.h"

namespace {

using platform::ArpEntry;
using platform::ArpProbeStatus;
using platform::ArpResolverLinux;
using platform::Ipv4Address;
using platform::MacAddress;
using vethtest::RunQuietly;
using vethtest::VethNamespace;

// The text forms go to the link setup and the byte forms below are compared with the results. Each
// pair must name the same MAC, so change both together.
constexpr const char* kLocalMacText = "02:00:5e:10:00:01";
constexpr const char* kPeerMacText = "02:00:5e:10:00:02";
constexpr MacAddress kLocalMac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
constexpr MacAddress kPeerMac{0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kPeerAddress = "198.18.0.2";
constexpr const char* kAbsentAddress = "198.18.0.77";
// Generous: a neighbour resolves within a millisecond.
constexpr int kSettleMs = 10000;
// Nobody has to listen on this port: the datagram only gives the kernel a reason to resolve the
// address.
constexpr std::uint16_t kDiscardPort = 9;

// Returns the address in network order, the form the resolver and its table use. The conversion
// result is not checked, so pass only valid dotted addresses.
Ipv4Address Ip(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// Compares addresses only and ignores the MAC. A table that cannot be read counts as not holding
// the address, so a caller that polls simply tries again.
bool TableHolds(Ipv4Address address)
{
    ArpResolverLinux resolver;
    std::vector<ArpEntry> entries;
    int error = 0;
    if (!resolver.ReadTable(entries, error)) return false;
    for (const ArpEntry& entry : entries) {
        if (entry.address == address) return true;
    }
    return false;
}

// Makes the kernel resolve address, so that the neighbour cache holds it.
void SendDatagramTo(const char* address)
{
    platform::ArpSocket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in target = testsupport::Ipv4Address(address, kDiscardPort);
    ::sendto(socket.Get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
}

TEST(ArpLinuxNetns, LoopbackAnswersAtOnceWithZeroMac)
{
    REQUIRE_PRIVATE_NETWORK();
    ArpResolverLinux resolver;
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.254.3.4"}) {
        const auto result = resolver.Probe(Ip(address));
        EXPECT_EQ(result.status, ArpProbeStatus::Answered) << address;
        EXPECT_EQ(result.mac, MacAddress{}) << address;
    }

    // Filled with ones so that the zero MAC expected below must have been written by the call.
    std::uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
    std::uint32_t length = sizeof(mac);
    EXPECT_TRUE(SendArpPkt("127.0.0.1", mac, &length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(0, std::memcmp(mac, MacAddress{}.data(), sizeof(mac)));
}

TEST(ArpLinuxNetns, AddressOutsideEveryLocalSubnetFailsWithoutAsking)
{
    REQUIRE_PRIVATE_NETWORK();
    ArpResolverLinux resolver;
    // NoInterface and not NoAnswer: the status keeps an address that no local subnet covers apart
    // from a neighbour that stays silent.
    EXPECT_EQ(resolver.Probe(Ip("203.0.113.9")).status, ArpProbeStatus::NoInterface);
    EXPECT_FALSE(SendArpPkt("203.0.113.9", nullptr, nullptr));
}

// Gives each test a link to a second namespace. When the pair cannot be set up, the skip in SetUp
// keeps the test body from running, so the bodies can rely on the link and its addresses.
class ArpLinuxVethNetns : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        std::string why;
        if (!peer_.Start(kLocalAddress, kLocalMacText, kPeerMacText, kPeerAddress, why))
            GTEST_SKIP() << "needs two joined network namespaces: " << why;
    }

    // kLocalAddress here, kPeerAddress there.
    VethNamespace peer_;
    ArpResolverLinux resolver_;
};

TEST_F(ArpLinuxVethNetns, OwnAddressAnswersWithItsInterfaceMac)
{
    const auto result = resolver_.Probe(Ip(kLocalAddress));
    EXPECT_EQ(result.status, ArpProbeStatus::Answered);
    // An own address on a real link yields that link's MAC, unlike loopback, which yields zeros.
    EXPECT_EQ(result.mac, kLocalMac);
}

TEST_F(ArpLinuxVethNetns, NeighbourAnswersWithItsMac)
{
    const auto result = resolver_.Probe(Ip(kPeerAddress));
    EXPECT_EQ(result.status, ArpProbeStatus::Answered);
    EXPECT_EQ(result.mac, kPeerMac);

    std::uint8_t mac[6] = {};
    std::uint32_t length = sizeof(mac);
    ASSERT_TRUE(SendArpPkt(kPeerAddress, mac, &length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(0, std::memcmp(mac, kPeerMac.data(), sizeof(mac)));
}

TEST_F(ArpLinuxVethNetns, AbsentAddressDoesNotAnswerWithinTheBudget)
{
    // The elapsed time is an unsigned difference, which stays right when the tick counter wraps:
    // from 0xFFFFFFF0 to 0x10 it is 32.
    const std::uint32_t start = platform::TickCount();
    EXPECT_EQ(resolver_.Probe(Ip(kAbsentAddress)).status, ArpProbeStatus::NoAnswer);
    // The probe gave the address its whole budget before it gave up.
    EXPECT_GE(platform::TickCount() - start, ArpResolverLinux::kProbeBudgetMs);
    EXPECT_FALSE(SendArpPkt(kAbsentAddress, nullptr, nullptr));
}

TEST_F(ArpLinuxVethNetns, RemoveArpRecordDropsOnlyTheCachedEntryOfTheAddress)
{
    const Ipv4Address peer = Ip(kPeerAddress);
    SendDatagramTo(kPeerAddress);
    // sendto returns without waiting for the neighbour's answer, so the table has to be polled
    // until the entry appears.
    ASSERT_TRUE(testsupport::WaitFor([&] { return TableHolds(peer); }, kSettleMs))
        << "the kernel did not resolve the peer";
    // Plants a second entry without any host having to answer. It is the witness that the removal
    // below spares other addresses.
    ASSERT_TRUE(
        RunQuietly(std::string("ip neigh replace 198.18.0.3 lladdr 02:00:5e:10:00:03 dev ") +
                   VethNamespace::kLocalLink));

    std::vector<ArpEntry> entries;
    int error = 0;
    ASSERT_TRUE(resolver_.ReadTable(entries, error)) << std::strerror(error);
    // TableHolds looked only at the address, so the MAC is checked here. The flag stays false if
    // the peer's entry is missing.
    bool peerHasMac = false;
    for (const ArpEntry& entry : entries) {
        if (entry.address == peer) peerHasMac = entry.mac == kPeerMac;
    }
    EXPECT_TRUE(peerHasMac);

    EXPECT_TRUE(RemoveArpRecord(kPeerAddress));
    EXPECT_FALSE(TableHolds(peer));
    // Besides showing that the other entry survived, this shows that the table can still be read,
    // so the peer's absence above is not merely a failed read.
    EXPECT_TRUE(TableHolds(Ip("198.18.0.3")));
}

TEST_F(ArpLinuxVethNetns, LocalAddressesListTheAddressesOfLinksThatAreUp)
{
    char text[256];
    EXPECT_EQ(GetLocalIpList(text, sizeof(text)), 2);
    EXPECT_STREQ(text, "127.0.0.1,198.18.0.1,");

    // Taking the link down leaves its IPv4 address configured. The list must therefore go by the
    // state of the link and not just by which addresses exist.
    ASSERT_TRUE(RunQuietly(std::string("ip link set ") + VethNamespace::kLocalLink + " down"));
    EXPECT_EQ(GetLocalIpList(text, sizeof(text)), 1);
    EXPECT_STREQ(text, "127.0.0.1,");
}

}  // namespace
