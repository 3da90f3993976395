// The command channel against the scripted fake service: the handshake, the exact request
// bytes, and what a caller gets when the service answers wrongly, late, in pieces or not at all.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "client/channel/CTervoIoChannel.h"
#include "client/errors/SuiteResultCodes.h"
#include "support/suite/CoreApplicationFixture.h"
#include "support/suite/FakeTervoService.h"

namespace {

using testsupport::FakeAnswer;
using testsupport::FakeRequest;
using testsupport::FakeTervoService;
using namespace tervo;

// Numeric on purpose of the interface: Open() refuses a host name, as OpenRefusals shows with
// "localhost".
const QString kLoopback = QStringLiteral("127.0.0.1");
// Sequence ids count up from here, which makes the request bytes predictable. IO_NORMAL has the
// same byte value, so "4242" in the expected headers is the mode followed by the first id, and
// "4243" the same mode with the second.
constexpr int kFixedSequenceId = 0x42;

class CTervoIoChannelTest : public ::testing::Test
{
protected:
    // The application object comes first because Qt needs one for its event loop, and the id is
    // fixed before a test opens the channel.
    void SetUp() override
    {
        testsupport::CoreApplication();
        CTervoIoChannel::SetFirstSequenceIdForTesting(kFixedSequenceId);
    }
    void TearDown() override
    {
        channel.Close();
        // The setting belongs to the class and not to this channel, so without this it would carry
        // over into later tests.
        CTervoIoChannel::SetFirstSequenceIdForTesting(-1);
    }

    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // a channel that is not open.
    void Open()
    {
        QString reply;
        ASSERT_EQ(channel.Open(kLoopback, service.TcpPort(), reply), 0);
        ASSERT_EQ(reply, QStringLiteral("Switched to Binary Mode"));
    }

    // Sends one controller command and waits for its answer. The mode of the reply is dropped; a
    // test that needs it calls Transact itself. A timeoutMs of 0 sets no limit from the caller's
    // side.
    TervoError Data(const QByteArray& command, QByteArray& reply, quint8 ioMode = IO_NORMAL,
                    int timeoutMs = 0)
    {
        quint8 replyMode = 0;
        return channel.Transact(CMD_DATA, TYPE_NONE, ioMode, command, replyMode, reply, 500,
                                timeoutMs);
    }

    // Declared before the channel, so it is destroyed after it and the channel never outlives the
    // service it talks to.
    FakeTervoService service;
    CTervoIoChannel channel;
};

TEST_F(CTervoIoChannelTest, HandshakeThenExactRequestBytes)
{
    Open();
    EXPECT_TRUE(channel.IsConnected());
    QByteArray reply;
    ASSERT_EQ(Data(QByteArrayLiteral("TC 1\r"), reply), 0);
    EXPECT_EQ(reply, QByteArrayLiteral(":"));
    quint8 replyMode = 0;
    ASSERT_EQ(
        channel.Transact(CMD_LIST, TYPE_NIC, IO_NORMAL, QByteArray(), replyMode, reply, 500, 0), 0);
    EXPECT_EQ(replyMode, IO_NORMAL);

    // After the text handshake each request is a 4-byte preamble and a 12-byte header, then the
    // data. In the first header 0f is the command, 00 the type, 42 the mode and 42 the id; 01f4 is
    // the wait of 500 and 0005 the length of "TC 1\r", high byte first. The second has no data, so
    // its length is 0 and it ends with the header.
    const QByteArray expected = QByteArrayLiteral("binary\r") +
                                QByteArray::fromHex("5c020000"
                                                    "0f004242"
                                                    "01f40005"
                                                    "00000000") +
                                QByteArrayLiteral("TC 1\r") +
                                QByteArray::fromHex("5c020000"
                                                    "12094243"
                                                    "01f40000"
                                                    "00000000");
    EXPECT_EQ(service.Received().toHex(), expected.toHex());
    int sent = 0, received = 0;
    CTervoIoChannel::GetPacketCounters(sent, received);
    // Two requests, two replies: the handshake text is not counted as a packet.
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(received, 2);
}

TEST_F(CTervoIoChannelTest, OpenRefusals)
{
    QString reply;
    EXPECT_EQ(channel.Open(QStringLiteral("localhost"), service.TcpPort(), reply),
              ERR_INVALID_ARGUMENT);
    EXPECT_EQ(channel.Open(kLoopback, 0, reply), ERR_INVALID_ARGUMENT);
    // Cut to 16 bits it would be the service's port: it must not reach it.
    EXPECT_EQ(channel.Open(kLoopback, service.TcpPort() + 0x10000, reply), ERR_INVALID_ARGUMENT);
    // The arguments are checked before the thread is started, so a refused call leaves nothing to
    // close.
    EXPECT_FALSE(channel.IsRunning());
    Open();
    EXPECT_EQ(channel.Open(kLoopback, service.TcpPort(), reply), ERR_SERVER_BUSY);
}

TEST_F(CTervoIoChannelTest, NoServiceGivesClosedAndTheThreadRunsUntilClose)
{
    quint16 freePort = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe stops listening at the end of the
        // block, which leaves a port number where nobody answers.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    QString reply;
    EXPECT_EQ(channel.Open(kLoopback, freePort, reply), ERR_SERVER_CLOSED);
    // A failed connect does not end the thread. Close() must still be called, and a request gives
    // ERR_SERVER_CLOSED both before and after it.
    EXPECT_TRUE(channel.IsRunning());
    EXPECT_FALSE(channel.IsConnected());
    QByteArray data;
    EXPECT_EQ(Data(QByteArrayLiteral("TC 1\r"), data), ERR_SERVER_CLOSED);
    channel.Close();
    EXPECT_FALSE(channel.IsRunning());
    EXPECT_EQ(Data(QByteArrayLiteral("TC 1\r"), data), ERR_SERVER_CLOSED);
}

TEST_F(CTervoIoChannelTest, HandshakeFailureIsTheResultOfOpen)
{
    service.SetHandshakeResult(ERR_SERVER_FAILURE);
    QString reply;
    EXPECT_EQ(channel.Open(kLoopback, service.TcpPort(), reply), ERR_SERVER_FAILURE);
}

// Replies are matched to requests by sequence id. One with the next id is rejected, and its data
// must not reach the caller.
TEST_F(CTervoIoChannelTest, ReplyToAnotherRequestIsAMismatch)
{
    service.SetHandler([](const FakeRequest& request) {
        DataHeader header = request.Header;
        ++header.Id;
        return FakeAnswer().Then(
            FakeTervoService::ReplyPacket(header, 0, QByteArrayLiteral("1.0:")));
    });
    Open();
    QByteArray reply;
    EXPECT_EQ(Data(QByteArrayLiteral("TP\r"), reply), ERR_PROTOCOL);
    EXPECT_TRUE(reply.isEmpty());
}

TEST_F(CTervoIoChannelTest, NoReplyInTimeAndServiceErrors)
{
    service.SetHandler([](const FakeRequest& request) {
        if (request.Data == "late\r")
            return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, 0, ":"), 1500);
        // A packet that brings just a result: the caller gets that result as its own.
        if (request.Data == "busy\r")
            return FakeAnswer().Then(FakeTervoService::ShortPacket(ERR_IO_LOCKED));
        // Anything else, here "huge", gets a packet put together by hand: the preamble, then a
        // data header that announces 6000 bytes, then those bytes. The announced length alone is
        // enough for ERR_LENGTH.
        DataHeader header = request.Header;
        header.DataSize = 6000;  // more than one packet may carry
        QByteArray packet(int(kPacketHeaderSize), '\0');
        WritePreamble(MakePreamble(PKT_DATA, 0), reinterpret_cast<std::uint8_t*>(packet.data()));
        WriteDataHeader(header, reinterpret_cast<std::uint8_t*>(packet.data()) + kPreambleSize);
        return FakeAnswer().Then(packet + QByteArray(6000, 'x'));
    });
    Open();
    QByteArray reply;
    // The reply is due after 1500 ms and the caller gives up after 200. Left unread, it could
    // arrive during the next request, whose id it does not have.
    EXPECT_EQ(Data(QByteArrayLiteral("late\r"), reply, IO_NORMAL, 200), kErrorNoReplyInTime);
    testsupport::ProcessEventsFor(1500);  // let the late reply pass
    EXPECT_EQ(Data(QByteArrayLiteral("busy\r"), reply), ERR_IO_LOCKED);
    EXPECT_EQ(Data(QByteArrayLiteral("huge\r"), reply), ERR_LENGTH);
}

TEST_F(CTervoIoChannelTest, ServiceClosingEndsTheWaitAtOnce)
{
    service.SetHandler([](const FakeRequest& request) {
        if (request.Header.IoMode == IO_DELAY)
            return FakeAnswer()
                .Then(FakeTervoService::ReplyPacket(request.Header, MORE_DATA, "part"))
                .Then(QByteArray(), 200);
        return FakeAnswer().Then(QByteArray(), 200);
    });
    Open();
    // The pause of 200 before the close lets the request reach its wait first, so the test sees a
    // wait being ended and not a request on a closed socket.
    service.SetHandler([](const FakeRequest&) {
        FakeAnswer answer = FakeAnswer::Close();
        answer.Pieces.push_back({QByteArray(), 200});
        return answer;
    });
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    // A delay-mode request has no time-out of its own: only the closed socket can end it.
    EXPECT_EQ(Data(QByteArrayLiteral("UL\r"), reply, IO_DELAY), ERR_SERVER_CLOSED);
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_TRUE(channel.IsRunning());
    EXPECT_EQ(Data(QByteArrayLiteral("TC 1\r"), reply), ERR_SERVER_CLOSED);
}

// All packets here carry result 0, so MORE_DATA gives no hint. A data part of 5120 bytes, a full
// piece, is what tells the channel to expect another: 6000 bytes come as 5120 and 880, 5120 as a
// full piece and an empty one, and 880 in a single packet.
TEST_F(CTervoIoChannelTest, SplitRepliesAreGatheredWhole)
{
    const QByteArray program = QByteArray(5120, 'a') + QByteArray(880, 'b');
    service.SetHandler([&](const FakeRequest& request) {
        QByteArray payload = program;
        if (request.Data == "exact\r")
            payload = QByteArray(5120, 'e');
        else if (request.Data == "next\r")
            payload = QByteArray(880, 'n');
        FakeAnswer answer;
        answer.Then(FakeTervoService::ReplyPacket(request.Header, 0, payload.left(5120)));
        // The rest comes later, as it may when the service is busy; a reply of exactly one
        // full piece ends with an empty packet.
        if (payload.size() >= 5120)
            answer.Then(FakeTervoService::ReplyPacket(request.Header, 0, payload.mid(5120)), 100);
        return answer;
    });
    Open();
    QByteArray reply;
    ASSERT_EQ(Data(QByteArrayLiteral("split\r"), reply), 0);
    EXPECT_EQ(reply, program);
    ASSERT_EQ(Data(QByteArrayLiteral("exact\r"), reply), 0);
    EXPECT_EQ(reply, QByteArray(5120, 'e'));
    ASSERT_EQ(Data(QByteArrayLiteral("next\r"), reply), 0);
    EXPECT_EQ(reply.size(), 880);  // nothing of the earlier replies leaks into a later one
}

TEST_F(CTervoIoChannelTest, DelayModeGathersPartialRepliesAndReportsProgress)
{
    service.SetHandler([](const FakeRequest& request) {
        FakeAnswer answer;
        // Five pieces of 512 bytes marked MORE_DATA and a last one of 440 with result 0 make 3000
        // bytes.
        for (int piece = 0; piece < 5; ++piece)
            answer.Then(
                FakeTervoService::ReplyPacket(request.Header, MORE_DATA, QByteArray(512, 'p')), 20);
        answer.Then(FakeTervoService::ReplyPacket(request.Header, 0, QByteArray(440, 'q')), 20);
        return answer;
    });
    Open();
    std::vector<int> progress;
    QObject::connect(&channel, &CTervoIoChannel::FireDataBlockReceived,
                     [&](int size) { progress.push_back(size); });
    QByteArray reply;
    ASSERT_EQ(Data(QByteArrayLiteral("UL\r"), reply, IO_DELAY), 0);
    EXPECT_EQ(reply.size(), 3000);
    ASSERT_FALSE(progress.empty());
    // The signal carries the total gathered so far, not the size of the latest piece, which would
    // be 440.
    EXPECT_EQ(progress.back(), 3000);
}

TEST_F(CTervoIoChannelTest, SendThenTakeReply)
{
    service.SetHandler([](const FakeRequest& request) {
        return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, 0, "OK:"));
    });
    Open();
    quint8 cmd = 0, type = 0, ioMode = 0;
    QByteArray data;
    TervoError replyResult = 0;
    // With nothing sent there is nothing to take, and the call says so at once instead of waiting.
    EXPECT_EQ(channel.TakeReply(cmd, type, ioMode, data, replyResult), ERR_NO_RESPONSE);
    ASSERT_EQ(channel.Send(CMD_DATA, TYPE_NONE, IO_NORMAL, QByteArrayLiteral("\\"), 500), 0);
    // Send() does not wait for the answer, so the reply is polled for while events are processed.
    // The return value tells whether a reply was taken; replyResult is what the service reported
    // in it.
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] { return channel.TakeReply(cmd, type, ioMode, data, replyResult) == 0; }, 5000));
    EXPECT_EQ(cmd, CMD_DATA);
    EXPECT_EQ(ioMode, IO_NORMAL);
    EXPECT_EQ(data, QByteArrayLiteral("OK:"));
    EXPECT_EQ(replyResult, 0);
}

// A batch leaves as one request per piece, in order, with consecutive sequence ids. The replies
// to transfer data wait with the system until the next request is written; the reply TakeReply
// reports as its own is that request's.
TEST_F(CTervoIoChannelTest, SendBatchWritesOneRequestPerPieceAndTheirRepliesComeWithTheNext)
{
    service.SetHandler([](const FakeRequest& request) {
        // Answers with the first character of the request, so the gathered text shows which
        // replies came and in what order.
        return FakeAnswer().Then(
            FakeTervoService::ReplyPacket(request.Header, 0, request.Data.left(1)));
    });
    Open();
    ASSERT_EQ(channel.SendBatch(CMD_DATA, TYPE_NONE, IO_UPDATE,
                                {QByteArrayLiteral("A=1\r"), QByteArrayLiteral("BB=22\r"),
                                 QByteArrayLiteral("C\r")},
                                10),
              0);
    ASSERT_EQ(channel.Send(CMD_DATA, TYPE_NONE, IO_NORMAL, QByteArrayLiteral("\\"), 0), 0);
    quint8 cmd = 0, type = 0, ioMode = 0;
    QByteArray data;
    TervoError replyResult = 0;
    QByteArray gathered;
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] {
            const TervoError taken = channel.TakeReply(cmd, type, ioMode, data, replyResult);
            // Added whatever TakeReply returned. Each poll must therefore hand over new bytes
            // only, or the text would hold repeats.
            gathered += data;
            return taken == 0;
        },
        5000));
    EXPECT_EQ(gathered, QByteArrayLiteral("ABC\\"));
    EXPECT_EQ(ioMode, IO_NORMAL);
    // The three pieces differ from the last request in their mode, 46 for IO_UPDATE against 42,
    // and in their wait of 000a, which is 10. Ids run from 42 to 45 without a gap, and the lengths
    // are 4, 6, 2 and 1.
    const QByteArray expected = QByteArrayLiteral("binary\r") +
                                QByteArray::fromHex("5c020000"
                                                    "0f004642"
                                                    "000a0004"
                                                    "00000000") +
                                QByteArrayLiteral("A=1\r") +
                                QByteArray::fromHex("5c020000"
                                                    "0f004643"
                                                    "000a0006"
                                                    "00000000") +
                                QByteArrayLiteral("BB=22\r") +
                                QByteArray::fromHex("5c020000"
                                                    "0f004644"
                                                    "000a0002"
                                                    "00000000") +
                                QByteArrayLiteral("C\r") +
                                QByteArray::fromHex("5c020000"
                                                    "0f004245"
                                                    "00000001"
                                                    "00000000") +
                                QByteArrayLiteral("\\");
    EXPECT_EQ(service.Received().toHex(), expected.toHex());
    int sent = 0, received = 0;
    CTervoIoChannel::GetPacketCounters(sent, received);
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(received, 4);
    EXPECT_EQ(channel.SendBatch(CMD_DATA, TYPE_NONE, IO_UPDATE, {}, 0), ERR_INVALID_ARGUMENT);
}

}  // namespace
