// The Ethernet front end from scripted clients over loopback, replaying the service's
// connect-time exchanges for both connection forms: replies and where they come from, the
// handle letters, the ignored keep-alive, and unsolicited output from a port other than 23.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "LoopbackClient.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/PrivateNetwork.h"
#include "support/WaitFor.h"

using namespace ctlsim;
using namespace simtest;

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr std::uint16_t kCommandPort = 23;
constexpr std::uint16_t kFirstEventPort = 2000;
constexpr std::uint16_t kEventPortCount = 5000;

// The service picks its transact port this way, once per connection.
std::uint16_t RandomTransactPort()
{
    // The remainder runs from 0 to 4999, so the port lies between 2000 and 6999, inside the range
    // the front end binds.
    return static_cast<std::uint16_t>(kFirstEventPort + std::rand() % kEventPortCount);
}

// Each test calls StartSim itself, after the network check, instead of having SetUp do it. A test
// that ends at that check leaves the pointer empty, which TearDown allows for.
class EthernetFrontEndTest : public testing::Test
{
protected:
    // Checks that every event port was bound, since the tests draw transact ports at random and a
    // single missing one would make them fail now and then. A failed ASSERT leaves this helper
    // only, not the calling test.
    void StartSim(const char* address = kSimAddress)
    {
        EthernetConfig config;
        config.Address = address;
        ethernet = std::make_unique<EthernetFrontEnd>(controller, config);
        std::string error;
        ASSERT_TRUE(ethernet->Start(error)) << error;
        ASSERT_EQ(ethernet->EventPortsFailed(), 0u);
        ASSERT_EQ(ethernet->EventPortsBound(), kEventPortCount);
    }
    void TearDown() override
    {
        if (ethernet) ethernet->Stop();
    }
    // One datagram of unsolicited output: it must not come from the command port.
    std::string NextUnsolicited(UdpClient& client)
    {
        // On a time-out the placeholder text comes back, so the caller's comparison fails with
        // something readable instead of an empty string.
        Datagram datagram;
        if (!client.Receive(datagram)) return "<nothing>";
        EXPECT_NE(datagram.FromPort, kCommandPort);
        return datagram.Bytes;
    }

    Controller controller;
    // Declared after the controller it was built on, so it is destroyed first.
    std::unique_ptr<EthernetFrontEnd> ethernet;
};

TEST_F(EthernetFrontEndTest, TcpConnectionExchange)
{
    REQUIRE_PRIVATE_NETWORK();
    StartSim();
    TcpClient tcp(kSimAddress, kCommandPort);
    ASSERT_TRUE(tcp.Connected());
    UdpClient events;
    const std::uint16_t transact = RandomTransactPort();

    // Synchronise: the two empty commands are answered, then silence.
    tcp.Send("\r\r");
    // Reading until quiet, and not just up to the second prompt, would also show a third one that
    // should not be there.
    EXPECT_EQ(tcp.ReadUntilQuiet(), "::");
    EXPECT_EQ(tcp.Ask("EO0\r"), ":");

    // The event handle over UDP to the transact port, answered from that port.
    events.SendTo(kSimAddress, transact, "WH\r");
    Datagram handle;
    ASSERT_TRUE(events.Receive(handle));
    // The TCP stream already holds handle A, as its own WH shows below, so the UDP socket is given
    // B.
    EXPECT_EQ(handle.Bytes, "IHB\r\n:");
    EXPECT_EQ(handle.FromPort, transact);

    EXPECT_EQ(tcp.Ask("\r"), ":");
    EXPECT_EQ(tcp.Ask("\x12\x16\r"), "VXR7040 Rev 2.1.0\r\n:");
    EXPECT_EQ(tcp.Ask("MG_BN\r"), " 12345\r\n:");
    EXPECT_EQ(tcp.Ask("WH\r"), "IHA\r\n:");
    EXPECT_EQ(tcp.Ask("CFB\r"), ":");
    EXPECT_EQ(tcp.Ask("EI ,0,1\r"), ":");
    EXPECT_EQ(tcp.Ask("DR,1\r"), ":");
    EXPECT_EQ(tcp.Ask("QZ\r"), " 4, 40, 20, 36\r\n:");

    // The keep-alive arrives but is never answered.
    events.SendTo(kSimAddress, transact, "\n");
    // Waits until the transcript shows the newline. Only then does the silence checked next mean
    // that the controller ignored it, and not that the datagram was still on its way.
    EXPECT_TRUE(controller.Received().WaitUntil(
        [](const std::vector<TranscriptEntry>& entries) {
            return !entries.empty() && entries.back().Bytes == "\n";
        },
        kReplyWaitMs));
    Datagram unexpected;
    EXPECT_FALSE(events.Receive(unexpected, kQuietMs)) << EscapeBytes(unexpected.Bytes);

    ASSERT_TRUE(controller.SendMessage("hello\r\n"));
    EXPECT_EQ(NextUnsolicited(events), "hello\r\n");
    ASSERT_TRUE(controller.RaiseInterrupt(0x42));
    // An interrupt travels as two bytes: 0x01, then the value given to RaiseInterrupt.
    EXPECT_EQ(NextUnsolicited(events), std::string("\x01\x42", 2));
    EXPECT_EQ(tcp.Ask("DR 10\r"), ":");
    std::string record = NextUnsolicited(events);
    // A record is a header followed by the body whose size the controller's layout gives, with no
    // line end or prompt.
    EXPECT_EQ(record.size(), controller.GetLayout().BodySize() + kRecordHeaderSize);
    // Only the high four bits are compared; the low four may hold anything. After a time-out the
    // placeholder starts with '<' (0x3C), which masks to 0x30 and fails. It is never empty, so
    // index 0 exists.
    EXPECT_EQ(static_cast<unsigned char>(record[0]) & 0xF0, 0x80);

    // The service's shut-down, then handle B is free again.
    EXPECT_EQ(tcp.Ask("DR 0\r"), ":");
    EXPECT_EQ(tcp.Ask("EI 0,0,-1\r"), ":");
    EXPECT_EQ(tcp.Ask("CFS\r"), ":");
    EXPECT_EQ(tcp.Ask("IHB=>-1\r"), ":");
    // A fresh socket has another port and so counts as a new peer. It gets B, which the command
    // before has just released, while A is still held by the TCP stream.
    UdpClient other;
    other.SendTo(kSimAddress, RandomTransactPort(), "WH\r");
    Datagram again;
    ASSERT_TRUE(other.Receive(again));
    EXPECT_EQ(again.Bytes, "IHB\r\n:");

    ChannelId stream = controller.ChannelOf('A');
    // The transcript is kept per channel, so the WH and the newline sent over UDP are absent here.
    // The one WH in the text is the one asked over TCP.
    EXPECT_EQ(
        controller.Received().Bytes(stream),
        "\r\rEO0\r\r\x12\x16\rMG_BN\rWH\rCFB\rEI ,0,1\rDR,1\rQZ\rDR 10\rDR 0\rEI 0,0,-1\rCFS\rIHB=>-1\r");
}

TEST_F(EthernetFrontEndTest, UdpConnectionExchange)
{
    REQUIRE_PRIVATE_NETWORK();
    StartSim();
    UdpClient command;
    const std::uint16_t transact = RandomTransactPort();
    // The flag starts true and is only ever cleared, so it stays true when no datagram comes at
    // all. In that case it is the comparison of the returned text that fails.
    auto ask = [&](const std::string& line, int terminators = 1) {
        command.SendTo(kSimAddress, kCommandPort, line);
        bool fromCommandPort = true;
        std::string reply = command.ReadReplyFrom(kCommandPort, terminators, &fromCommandPort);
        EXPECT_TRUE(fromCommandPort) << EscapeBytes(line);
        return reply;
    };

    // Two terminators are asked for because each empty command has its own prompt, and the two may
    // come in separate datagrams.
    EXPECT_EQ(ask("\r\r", 2), "::");
    EXPECT_EQ(ask("EO0\r"), ":");
    // One peer address, one handle: the event handle is the command handle.
    command.SendTo(kSimAddress, transact, "WH\r");
    Datagram handle;
    ASSERT_TRUE(command.Receive(handle));
    EXPECT_EQ(handle.Bytes, "IHA\r\n:");
    EXPECT_EQ(handle.FromPort, transact);
    EXPECT_EQ(ask("\x12\x16\r"), "VXR7040 Rev 2.1.0\r\n:");
    EXPECT_EQ(ask("MG_BN\r"), " 12345\r\n:");
    EXPECT_EQ(ask("WH\r"), "IHA\r\n:");
    EXPECT_EQ(ask("CFA\r"), ":");

    command.SendTo(kSimAddress, transact, "\n");
    // The text is not one line with a CR LF ending: it is the command "CFA\r" followed directly by
    // the keep-alive "\n", both recorded on the one channel of this peer.
    ASSERT_TRUE(controller.Received().WaitForBytes("CFA\r\n", kReplyWaitMs));
    Datagram unexpected;
    EXPECT_FALSE(command.Receive(unexpected, kQuietMs)) << EscapeBytes(unexpected.Bytes);

    ASSERT_TRUE(controller.SendMessage("note\r\n"));
    EXPECT_EQ(NextUnsolicited(command), "note\r\n");

    // Long replies leave in datagrams of at most 450 bytes, all from the command port.
    const std::string longText(1000, 'x');
    // The handler refers to longText, which must therefore outlive the LL command sent below.
    controller.Commands().Register("LL", [&](CommandCall& call) { call.Response = longText; });
    command.SendTo(kSimAddress, kCommandPort, "LL\r");
    std::string joined;
    Datagram piece;
    // The 3 stands for the closing CR, LF and prompt, 1003 bytes in all. At 450 bytes a datagram
    // that takes at least three, such as 450, 450 and 103. A time-out also ends the loop, and the
    // comparison below then fails.
    while (joined.size() < longText.size() + 3 && command.Receive(piece)) {
        EXPECT_LE(piece.Bytes.size(), kMaxDatagram);
        EXPECT_EQ(piece.FromPort, kCommandPort);
        joined += piece.Bytes;
    }
    EXPECT_EQ(joined, longText + "\r\n:");

    // The service's disconnect closes its command handle; the next datagram gets a new one.
    EXPECT_EQ(ask("CFS\r"), ":");
    EXPECT_EQ(ask("IHA=>-1\r"), ":");
    // The release is still answered, but afterwards the letter leads to no channel. The next WH
    // from the same socket opens a new one, which takes A again.
    EXPECT_EQ(controller.ChannelOf('A'), kNoChannel);
    EXPECT_EQ(ask("WH\r"), "IHA\r\n:");
}

TEST_F(EthernetFrontEndTest, NinthConnectionIsTurnedAway)
{
    REQUIRE_PRIVATE_NETWORK();
    StartSim();
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (int i = 0; i < kHandleCount; ++i) {
        clients.push_back(std::make_unique<TcpClient>(kSimAddress, kCommandPort));
        // Asking before the next client connects fixes the order, so client 0 holds A, client 1
        // holds B and so on until the handles run out.
        EXPECT_EQ(clients.back()->Ask("WH\r"), std::string("IH") + char('A' + i) + "\r\n:");
    }
    TcpClient ninth(kSimAddress, kCommandPort);
    // The extra connection is accepted and then closed, so the client sees the end of the stream.
    EXPECT_TRUE(ninth.ClosedByPeer());
    // A UDP peer finds no handle either, and gets no answer.
    UdpClient udp;
    udp.SendTo(kSimAddress, kCommandPort, "WH\r");
    Datagram nothing;
    EXPECT_FALSE(udp.Receive(nothing, kQuietMs));

    clients[2].reset();
    // The simulator notices the closed socket in its own time. Connecting before C is free could
    // get the new client turned away like the ninth.
    ASSERT_TRUE(testsupport::WaitFor([&] { return controller.ChannelOf('C') == kNoChannel; },
                                     kReplyWaitMs));
    TcpClient later(kSimAddress, kCommandPort);
    // C is the only free handle, so the newcomer must get it.
    EXPECT_EQ(later.Ask("WH\r"), "IHC\r\n:");
}

TEST_F(EthernetFrontEndTest, DroppedLinkClosesTheStream)
{
    REQUIRE_PRIVATE_NETWORK();
    StartSim();
    TcpClient tcp(kSimAddress, kCommandPort);
    EXPECT_EQ(tcp.Ask("WH\r"), "IHA\r\n:");
    controller.DropLink();
    EXPECT_TRUE(tcp.ClosedByPeer());
    // A dropped link also ends connections made after the drop, not just the one that was open.
    TcpClient refused(kSimAddress, kCommandPort);
    EXPECT_TRUE(refused.ClosedByPeer());
}

TEST_F(EthernetFrontEndTest, SplitRepliesArriveInPiecesOnTheStream)
{
    REQUIRE_PRIVATE_NETWORK();
    StartSim();
    SimBehaviour behaviour;
    behaviour.SplitReplyBytes = 4;
    behaviour.SplitGapMs = 20;
    controller.SetBehaviour(behaviour);
    TcpClient tcp(kSimAddress, kCommandPort);
    // The reply is 20 bytes, so pieces of 4 make five of them. Ask keeps reading until the prompt
    // and joins them, and gaps of 20 ms are far below its limit of 2000 ms.
    EXPECT_EQ(tcp.Ask("\x12\x16\r"), "VXR7040 Rev 2.1.0\r\n:");
}

// Uses no fixture, because it needs two controllers and two front ends at once. Both bind the same
// port numbers and differ only in address.
TEST(EthernetSideBySide, InstancesOnTwoAddressesAnswerForThemselves)
{
    REQUIRE_PRIVATE_NETWORK();
    ControllerIdentity second = ControllerIdentity::Default();
    ASSERT_TRUE(ControllerIdentity::FromModelName("VXR4080", 999, second));
    Controller first(ControllerIdentity::Default());
    Controller other(second);
    EthernetConfig config;
    config.Address = "127.0.0.2";
    EthernetFrontEnd one(first, config);
    config.Address = "127.0.0.3";
    EthernetFrontEnd two(other, config);
    std::string error;
    ASSERT_TRUE(one.Start(error)) << error;
    ASSERT_TRUE(two.Start(error)) << error;
    EXPECT_EQ(two.EventPortsBound(), kEventPortCount);

    TcpClient a("127.0.0.2", kCommandPort);
    TcpClient b("127.0.0.3", kCommandPort);
    EXPECT_EQ(a.Ask("MG_BN\r"), " 12345\r\n:");
    EXPECT_EQ(b.Ask("MG_BN\r"), " 999\r\n:");
    UdpClient udp;
    // 6999 is the last event port (2000 + 5000 - 1), so this also covers the upper end of the
    // range.
    udp.SendTo("127.0.0.3", 6999, "WH\r");
    Datagram handle;
    ASSERT_TRUE(udp.Receive(handle));
    // Client b holds A on this simulator, so the UDP peer gets B. Handles are counted per
    // controller, and client a on the other one plays no part.
    EXPECT_EQ(handle.Bytes, "IHB\r\n:");
    EXPECT_EQ(handle.FromPort, 6999);
}

}  // namespace
