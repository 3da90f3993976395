// A session's writers and its mode rule, on a session that no thread drives: the test reads
// what the session wrote from the client end of its TCP connection and from a UDP socket
// registered as its event address.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/CClient.h"
#include "common/BinaryReply.h"
#include "common/EventPacket.h"
#include "core/ConnectionString.h"
#include "device/CDBConnection.h"
#include "platform/Clock.h"
#include "ServiceGlobals.h"
#include "support/service/SessionTestSockets.h"
#include "support/service/StandInIoThread.h"

namespace {

using namespace sessiontest;

// One fixed identity for the sessions of this file. The shutdown test relies on the id 2345 and on
// name, kind and transport being filled in, since it checks which of them survive.
RequesterInfo Identity()
{
    RequesterInfo identity;
    identity.Id = 2345;
    std::strcpy(identity.Name, "cln:tcp:127.0.0.1:40000");
    identity.Kind = REQUESTER_IO_CLIENT;
    identity.Transport = REQUESTER_TRANSPORT_TCP;
    return identity;
}

class Session : public testing::Test
{
protected:
    // Keeps the client end and hands the service end to the session. No thread is started for it,
    // so the writers run on the test's own thread and the client end receives only what the test
    // asked for. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override
    {
        TcpPair pair = MakeTcpPair();
        ASSERT_TRUE(pair.Service);
        client_ = std::move(pair.Client);
        session_ = std::make_unique<CClient>(Identity(), std::move(pair.Service));
    }

    // Registers a UDP socket of the test as the session's event address.
    void RegisterEvents()
    {
        // The event socket belongs to the process-wide globals, not to the fixture, so an earlier
        // test may have set it up already. Port 0 lets the system choose a free one.
        CUdpSrvCore& events = Globals()->ClientServer().EventSocket();
        if (!events.IsSetUp()) {
            ASSERT_EQ(0, events.SetupServer("127.0.0.1", 0));
        }
        events_ = BindUdp();
        // The session's lock is held for writing around the change of address, as the Locked call
        // expects of its caller.
        SharedWriteGuard hold(session_->SessionLock());
        ASSERT_EQ(0, session_->SetEventAddressLocked("127.0.0.1", LocalPort(events_)));
    }

    // True when more comes on the TCP connection within ms, or it ends.
    bool MoreComes(int ms) { return client_.WaitInput(ms) || client_.Ended(); }

    std::unique_ptr<CClient> session_;
    testsupport::TcpPeer client_;
    Fd events_;
};

struct SplitCase {
    int Size;
    std::vector<int> Pieces;
};

// A reply ends with a piece shorter than 5120 bytes, even if that piece is empty: 5120 bytes go
// out as 5120 and 0, and 12000 as 5120, 5120 and 1760. An empty reply is still one packet, with a
// header and no data.
TEST_F(Session, BinaryReplyIsSplitIntoPiecesOfAtMost5120Bytes)
{
    const SplitCase cases[] = {
        {0, {0}},          {1, {1}},          {5119, {5119}},
        {5120, {5120, 0}}, {5121, {5120, 1}}, {12000, {5120, 5120, 1760}},
    };
    tervo::DataHeader header{};
    header.Cmd = tervo::CMD_DATA;
    header.Type = tervo::TYPE_NONE;
    header.IoMode = 'B';
    header.Id = 7;
    header.Wait = 500;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Size);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(c.Size));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7);
        // The whole reply is written before the test reads any of it, on the same thread, so the
        // largest case has to fit the buffers of the connection.
        EXPECT_GE(session_->SendBinaryReply(-595, &header, data.data(), c.Size), 0);

        std::size_t offset = 0;
        for (int piece : c.Pieces) {
            const std::vector<std::uint8_t> packet =
                ReceiveExactly(client_, tervo::kPacketHeaderSize + piece, 2000);
            ASSERT_EQ(tervo::kPacketHeaderSize + piece, packet.size());
            // Numbers are sent high byte first, and each piece repeats the result, id and wait of
            // the reply. The result -595 is 0xFDAD and the wait of 500 is 0x01F4. Only the size
            // differs between pieces: 1760 is sent as 0x06, 0xE0.
            const std::vector<std::uint8_t> start = {0x5C,
                                                     2,
                                                     0xFD,
                                                     0xAD,
                                                     tervo::CMD_DATA,
                                                     0,
                                                     'B',
                                                     7,
                                                     0x01,
                                                     0xF4,
                                                     static_cast<std::uint8_t>(piece >> 8),
                                                     static_cast<std::uint8_t>(piece & 0xFF),
                                                     0,
                                                     0,
                                                     0,
                                                     0};
            EXPECT_EQ(start, std::vector<std::uint8_t>(packet.begin(), packet.begin() + 16));
            EXPECT_TRUE(std::equal(packet.begin() + 16, packet.end(), data.begin() + offset));
            offset += static_cast<std::size_t>(piece);
        }
    }
    EXPECT_FALSE(MoreComes(100)) << "no packet beyond the expected ones";
}

// With a null header the data and its size are ignored. What remains is a packet of four bytes
// whose last two hold the result: -10 is 0xFFF6.
TEST_F(Session, ReplyWithoutHeaderIsOneShortPacket)
{
    EXPECT_GE(session_->SendBinaryReply(-10, nullptr, "ignored", 7), 0);
    EXPECT_EQ((std::vector<std::uint8_t>{0x55, 2, 0xFF, 0xF6}), ReceiveExactly(client_, 4, 2000));
    EXPECT_FALSE(MoreComes(100));
}

TEST_F(Session, TextReplyStopsAtNulAndAddsThePromptOnRequest)
{
    // The text ends at the first NUL, so "hidden" is not sent. The prompt is "] " and follows the
    // text only when asked for; an empty text with a prompt sends the prompt alone. The three
    // calls therefore add up to "abc\r\n] xyz] ".
    EXPECT_EQ(0, session_->SendTextReply("abc\r\n\0hidden", true));
    EXPECT_EQ(0, session_->SendTextReply("xyz", false));
    EXPECT_EQ(0, session_->SendTextReply("", true));
    const std::string expected = "abc\r\n] xyz] ";
    const std::vector<std::uint8_t> got = ReceiveExactly(client_, expected.size(), 2000);
    EXPECT_EQ(expected, std::string(got.begin(), got.end()));
}

// A session built on a null socket can still be called: both forms of the binary reply, with and
// without a header, answer -14.
TEST_F(Session, WritersAnswerClosedWithoutSocket)
{
    CClient orphan(Identity(), nullptr);
    tervo::DataHeader header{};
    EXPECT_EQ(-14, orphan.SendBinaryReply(0, &header, nullptr, 0));
    EXPECT_EQ(-14, orphan.SendBinaryReply(0, nullptr, nullptr, 0));
}

// A new session is in SERVER mode and may go to TEXT or BINARY. TEXT may go back to SERVER, while
// BINARY is final. Switching to the current mode or to an unknown value such as 42 answers false,
// and a refused switch leaves the mode as it was.
TEST(SessionMode, OnlyTheAllowedChangesHappen)
{
    struct Case {
        std::vector<std::uint8_t> Path;  // modes switched to, in order, from SERVER
        std::vector<bool> Changed;
        std::uint8_t Final;
    };
    const Case cases[] = {
        {{SESSION_TEXT, SESSION_SERVER}, {true, true}, SESSION_SERVER},
        {{SESSION_BINARY, SESSION_SERVER}, {true, false}, SESSION_BINARY},
        {{SESSION_BINARY, SESSION_BINARY}, {true, false}, SESSION_BINARY},
        {{SESSION_BINARY, SESSION_TEXT}, {true, false}, SESSION_BINARY},
        {{SESSION_TEXT, SESSION_BINARY}, {true, false}, SESSION_TEXT},
        {{SESSION_SERVER}, {false}, SESSION_SERVER},
        {{SESSION_TEXT, SESSION_TEXT}, {true, false}, SESSION_TEXT},
        {{42}, {false}, SESSION_SERVER},
    };
    for (const Case& c : cases) {
        // Each path needs a new session, because one that has reached BINARY cannot be brought
        // back to SERVER.
        CClient session(Identity(), nullptr);
        for (std::size_t i = 0; i < c.Path.size(); ++i) {
            EXPECT_EQ(c.Changed[i], session.SwitchIoMode(c.Path[i])) << "step " << i;
        }
        EXPECT_EQ(c.Final, session.Mode());
    }
}

// Unlike a text reply, this output goes by its given size: the NUL in the middle and the two bytes
// after it arrive too, and no prompt is added. No mode switch is made, so the session is still in
// its starting SERVER mode.
TEST_F(Session, UnexpectedOutputGoesRawToATextSession)
{
    EXPECT_TRUE(session_->SendUnexpectedIoReply("msg\0x:", 6));
    const std::vector<std::uint8_t> got = ReceiveExactly(client_, 6, 2000);
    EXPECT_EQ(std::string("msg\0x:", 6), std::string(got.begin(), got.end()));
}

TEST_F(Session, UnexpectedOutputReachesABinarySessionIn438BytePieces)
{
    RegisterEvents();
    CDBConnection& connections = Globals()->ConnectionRegistry();
    connections.SetIoThreadProcedure(standin::ProcIdleIo);
    DeviceRecord device;
    ParseConnectionStr(device, "eth:tcp:10.9.9.9:23");
    RequesterInfo requester = Identity();
    tervo::DataHeader connect{};
    connect.Cmd = tervo::CMD_CONNECT;
    ASSERT_EQ(0, connections.OpenConnection(requester, device, connect));
    // Ties the session to the open connection by its connection string. The events below are
    // expected to carry that connection's id as their sender.
    session_->SetConnectionString(device.Connection);
    ASSERT_TRUE(session_->SwitchIoMode(SESSION_BINARY));

    std::vector<std::uint8_t> output(1000);
    // The values repeat after 256 bytes, which does not divide 438, so the pieces start with
    // different values (0, 182 and 108) and a swapped piece would show.
    for (std::size_t i = 0; i < output.size(); ++i)
        output[i] = static_cast<std::uint8_t>(i);
    EXPECT_TRUE(session_->SendUnexpectedIoReply(output.data(), static_cast<int>(output.size())));

    std::size_t offset = 0;
    // 1000 bytes make pieces of 438, 438 and 124, each in a datagram of its own behind a 12-byte
    // event header.
    for (std::size_t piece : {438u, 438u, 124u}) {
        const std::vector<std::uint8_t> datagram = ReceiveDatagram(events_, 2000);
        ASSERT_EQ(12 + piece, datagram.size());
        tervo::EventPacket packet;
        const std::uint8_t* data = nullptr;
        ASSERT_TRUE(tervo::ReadEventDatagram(datagram.data(), datagram.size(), packet, data));
        EXPECT_EQ(tervo::EVT_UNEXPECTED_REPLY, packet.Event);
        EXPECT_EQ(0, packet.Error);
        EXPECT_EQ(device.Id, packet.SenderId);
        EXPECT_TRUE(std::equal(data, data + piece, output.begin() + offset));
        offset += piece;
    }
    EXPECT_FALSE(MoreComes(100)) << "nothing on the TCP connection";

    // The connection registry is shared by the whole test program, so the connection must be gone
    // before the test ends. Deletion takes place in the watchdog's tick, which the loop calls
    // itself, for up to 1000 rounds with 5 ms between them.
    RequesterInfo system;
    system.Id = NULL_ID;
    connections.DisconnectAll(system);
    for (int tick = 0; tick < 1000 &&
                       (connections.GetConnectionCount() > 0 || connections.GetDeletionCount() > 0);
         ++tick) {
        connections.OnWatchDogTick();
        platform::SleepMs(5);
    }
    EXPECT_EQ(0, connections.GetDeletionCount());
}

// A datagram holds at most 1024 bytes, of which the header takes 12. So 1012 bytes of data just
// fit, and 1013 are refused with -101 and not cut.
TEST_F(Session, EventOverOneDatagramIsRefused)
{
    RegisterEvents();
    std::vector<std::uint8_t> data(1013, 0x33);
    EXPECT_EQ(-101, session_->SendEvent(1001, tervo::EVT_DATA_RECORD, data.data(), 1013, 0));
    EXPECT_EQ(0, session_->SendEvent(1001, tervo::EVT_DATA_RECORD, data.data(), 1012, 0));
    const std::vector<std::uint8_t> datagram = ReceiveDatagram(events_, 2000);
    EXPECT_EQ(1024u, datagram.size()) << "the first datagram to arrive is the one that fits";
}

// After the shutdown the session keeps only its id. Name, kind, transport, attachment and event
// address are cleared.
TEST_F(Session, ShutdownForgetsIdentityConnectionAndEventAddress)
{
    RegisterEvents();
    session_->SetConnectionString("eth:tcp:10.1.1.1:23");
    session_->Shutdown();
    RequesterInfo identity;
    session_->GetRequesterInfo(identity);
    EXPECT_EQ(2345, identity.Id);
    EXPECT_EQ(0u, identity.Kind);
    EXPECT_EQ(0u, identity.Transport);
    EXPECT_STREQ("", identity.Name);
    EXPECT_FALSE(session_->IsAttached());
    char ip[64];
    // Starts at 0 so that the -1 expected below must have been written by the failed look-up.
    std::int32_t port = 0;
    EXPECT_FALSE(session_->GetEventAddress(ip, sizeof ip, port));
    EXPECT_EQ(-1, port);
}

}  // namespace
