// The session modes driven step by step over a socket pair: what a person or a program sends,
// and the exact bytes that come back. A device connection, where one is needed, is a registry
// entry whose I/O thread does nothing, so the test sees the queued requests and plays the
// device by posting replies into the session's reply queue.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/CClient.h"
#include "client/ClientModeBinary.h"
#include "client/ClientModes.h"
#include "client/ClientModeServer.h"
#include "client/ClientThreads.h"
#include "common/ClientInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/ConnectionString.h"
#include "device/CDBConnection.h"
#include "net/SocketOps.h"
#include "platform/Clock.h"
#include "ServiceGlobals.h"
#include "support/service/ProtocolTestPackets.h"

using namespace tervo;
using protocoltest::Header;
using protocoltest::Packet;
using protocoltest::WithNul;

namespace {

// The port has to agree with the address given to Attach in SessionPair, and the name is part of
// ClientRecord.
constexpr char kPeerName[] = "cln:tcp:127.0.0.1:50123";
constexpr TervoId kSessionId = 2001;
constexpr char kLabel[] = "IoClient:Client[2001][cln:tcp:127.0.0.1:50123]";
// How long the session must stay silent where silence is what a case asserts.
constexpr int kQuietMs = 150;
// The bound on the wait for bytes that are expected; they normally are there at once.
constexpr int kArrivalLimitMs = 5000;

// Makes a std::string of a literal, so that texts can be joined with +, which two plain literals
// do not allow.
std::string Str(const char* text)
{
    return std::string(text);
}

std::string Request(const DataHeader& header, const std::string& data = {})
{
    return Packet(PKT_DATA, 0, &header, data);
}

// A session over one end of a socket pair; the test holds the other end.
class SessionPair
{
public:
    SessionPair()
    {
        // fds[0] is handed to the session's core and fds[1] stays with the test, which is why the
        // destructor closes only the latter.
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer_ = fds[1];
        auto core = std::make_unique<CTcpCore>();
        in_addr loopback{};
        sockets::ParseIpv4("127.0.0.1", loopback);
        // A Unix socket pair has no IP address of its own, so the session is given one that fits
        // kPeerName.
        const sockaddr_in address = sockets::MakeIpv4Address(loopback, 50123);
        EXPECT_EQ(core->Attach(sockets::SocketHandle(fds[0]), &address), 0);
        RequesterInfo requester;
        std::strcpy(requester.Name, kPeerName);
        requester.Kind = REQUESTER_IO_CLIENT;
        requester.Transport = REQUESTER_TRANSPORT_TCP;
        session_ = std::make_unique<CClient>(requester, std::move(core));
        // The session is created outside the client registry, so its id is set by hand; the
        // expected labels and records rely on it.
        session_->SetId(kSessionId);
    }
    ~SessionPair()
    {
        // The session is destroyed while the peer's end is still open, so its own teardown does
        // not meet a broken link.
        session_.reset();
        close(peer_);
    }

    CClient& Session() { return *session_; }

    void Send(const std::string& bytes)
    {
        // Without MSG_NOSIGNAL a send to a closed session would raise SIGPIPE and end the whole
        // test program. A partial send counts as a failure, since the cases depend on complete
        // input.
        ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // One step of the session's mode, as the session thread runs it.
    TervoError Step()
    {
        // The mode is read anew on every step, so after a command that switches it the next step
        // already goes to the other handler.
        switch (session_->Mode()) {
        case SESSION_SERVER:
            return ProcClientModeServer(*session_);
        case SESSION_TEXT:
            return ProcClientModeText(*session_);
        default:
            return ProcClientModeBinary(*session_);
        }
    }

    // Steps while input is waiting; the first failing step's code, else 0.
    TervoError StepAll()
    {
        // The bound of 64 steps keeps a session that leaves its input unread from hanging the
        // test. In that case the result is 0 as well, and the missing answer has to reveal it.
        for (int guard = 0; guard < 64 && HasInput(); ++guard) {
            const TervoError result = Step();
            // Stopping here imitates the end of the session: in "KILL\rID\r" the second command
            // must not get another step.
            if (result != 0) return result;
        }
        return 0;
    }

    // The session's next bytes are exactly `expected`: read up to its length (bounded by
    // kArrivalLimitMs), and whatever else is there already, without waiting for more.
    testing::AssertionResult Answers(const std::string& expected)
    {
        std::string got = ReadUpTo(expected.size(), kArrivalLimitMs);
        // A wait of 0 is enough, because the steps run in the test's own thread or in one it has
        // joined, so what they wrote is already in the socket.
        got += ReadWaiting(0);
        if (got == expected) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "received " << testing::PrintToString(got)
                                           << "\n  expected " << testing::PrintToString(expected);
    }

    // The session writes nothing for kQuietMs.
    testing::AssertionResult StaysSilent()
    {
        const std::string got = ReadWaiting(kQuietMs);
        if (got.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "received " << testing::PrintToString(got);
    }

    // One whole packet: its preamble and header, then the data the header announces.
    std::string ReceivedPacket()
    {
        // For answers whose length is not known beforehand: the header tells how much data to
        // read.
        std::string packet = ReadUpTo(kPacketHeaderSize, kArrivalLimitMs);
        // A cut header is returned as it is, so that the caller's comparison fails and shows what
        // came.
        if (packet.size() < kPacketHeaderSize) return packet;
        DataHeader header{};
        ReadDataHeader(reinterpret_cast<const std::uint8_t*>(packet.data()) + kPreambleSize,
                       kDataHeaderSize, header);
        packet += ReadUpTo(header.DataSize, kArrivalLimitMs);
        return packet;
    }

    // What arrives until the session has been quiet for quietMs (0: what is there now).
    std::string ReadWaiting(int quietMs)
    {
        std::string out;
        char chunk[8192];
        pollfd wait{peer_, POLLIN, 0};
        // The quiet time starts anew after each chunk, so a steady stream is read to its end
        // however long it takes.
        while (poll(&wait, 1, quietMs) == 1) {
            const ssize_t got = recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT);
            // poll also reports a closed link as ready; without this exit the loop would spin on
            // it.
            if (got <= 0) break;
            out.append(chunk, static_cast<std::size_t>(got));
        }
        return out;
    }

    // Reads until count bytes have come or limitMs has passed without a byte.
    std::string ReadUpTo(std::size_t count, int limitMs)
    {
        // The buffer has its full size from the start and is cut to what arrived at the end, so a
        // short result tells the caller how much is missing.
        std::string out(count, '\0');
        std::size_t have = 0;
        pollfd wait{peer_, POLLIN, 0};
        // The limit applies to each wait, not to the whole read. A count of 0 returns at once,
        // which ReceivedPacket relies on for packets without data.
        while (have < count && poll(&wait, 1, limitMs) == 1) {
            const ssize_t got = recv(peer_, &out[have], count - have, MSG_DONTWAIT);
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        out.resize(have);
        return out;
    }

private:
    bool HasInput()
    {
        CTcpCore* socket = session_->Socket();
        // poll sees only the kernel's side of the link. Bytes the session has already taken into
        // its own buffer must be asked for separately, or StepAll could stop with a second command
        // or packet still unprocessed.
        if (socket->BufferedCount() > 0) return true;
        pollfd wait{socket->Socket(), POLLIN, 0};
        return poll(&wait, 1, 0) == 1;
    }

    int peer_ = -1;
    // Held by pointer so that the destructor can end the session before it closes the peer.
    std::unique_ptr<CClient> session_;
};

// ---- SERVER mode ----

struct TextCase {
    const char* Name;
    std::string Typed;
    std::string Answer;
    TervoError Result;
};

// Constants of one source file are initialised from top to bottom, so this one has to stay above
// the strings and tables built from it.
const std::string kPrompt = "] ";
const std::string kMenu = Str(kServerMenu) + kPrompt;
const std::string kIdAnswer = Str(kLabel) + " -> InvalidID:Dev[]\r\n" + kPrompt;
const std::string kUnknownWord =
    "Command Error: Operation not supported or disabled(-10)\r\n" + kPrompt;

// The edited lines are worth tracing: "hx", backspace, "E", delete and "ELP" leave "hELP", which
// is looked up without regard to case and brings the menu. Backspaces on an empty line have no
// effect. The split literal keeps the "E" from being read as a digit of the hex escape before it.
const TextCase kServerCases[] = {
    {"help", "help\r", kMenu, 0},
    {"HELP in any case", "HeLp\r\n", kMenu, 0},
    {"empty line", "\r", kPrompt, 0},
    {"unknown word", "FOO\r", kUnknownWord, 0},
    {"wrong second word", "LIST FOO\r",
     "Command Error: Invalid argument(s) or data(-100)\r\n" + kPrompt, 0},
    {"id", "ID\r", kIdAnswer, 0},
    {"two lines in one read, LF ignored", "id\r\nid\r\n", kIdAnswer + kIdAnswer, 0},
    {"backspace edits the line", "abc\b\bxy\r", kUnknownWord, 0},
    {"backspace and delete",
     "hx\bE\x7f"
     "ELP\r",
     kMenu, 0},
    {"backspace on an empty line", "\b\bid\r", kIdAnswer, 0},
    {"text while not attached", "TEXT\r", "Not connected, please connect first\r\n" + kPrompt, 0},
    {"reconnect while not attached", "reconnect\r", "not connected\r\n" + kPrompt, 0},
    {"kill ends the session", "KILL\r", "Disconnecting " + Str(kLabel) + "\r\n", ERR_CLOSED},
    {"nothing after kill runs", "KILL\rID\r", "Disconnecting " + Str(kLabel) + "\r\n", ERR_CLOSED},
    {"a line of 448 characters is taken", std::string(448, 'x') + "\r", kUnknownWord, 0},
};

TEST(ServerModeSteps, AnswersEachCommandLine)
{
    for (const TextCase& expected : kServerCases) {
        SCOPED_TRACE(expected.Name);
        // Each case gets a fresh session, so no mode, typed text or unread answer carries over.
        SessionPair pair;
        pair.Send(expected.Typed);
        EXPECT_EQ(pair.StepAll(), expected.Result);
        EXPECT_TRUE(pair.Answers(expected.Answer));
        // Holds after KILL too: it ends the session through the result code, not by a change of
        // mode.
        EXPECT_EQ(pair.Session().Mode(), SESSION_SERVER);
    }
}

TEST(ServerModeSteps, WritesNothingBeforeTheFirstCommand)
{
    SessionPair pair;
    // A step without input is not an error; it returns 0 and the session goes on.
    EXPECT_EQ(pair.Step(), 0);
    EXPECT_TRUE(pair.StaysSilent());
}

TEST(ServerModeSteps, DiscardsAnOverLongLineAndTakesTheNextOne)
{
    SessionPair pair;
    const std::string tooLong = "Input is too long and is discarded\r\n" + kPrompt;
    // 449 characters fill the line; the carriage return finds no room.
    pair.Send(std::string(449, 'x'));
    // Stepping between the two sends makes the session deal with the full line before the carriage
    // return exists, so the cut falls exactly at the end of a read. A line of 448 characters still
    // has room for its end and is taken, as the table above shows.
    EXPECT_EQ(pair.StepAll(), 0);
    pair.Send("\rid\r");
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(tooLong + kIdAnswer));

    // The rest of the read after the cut is skipped up to its line end.
    pair.Send(std::string(449, 'x'));
    EXPECT_EQ(pair.StepAll(), 0);
    // Here text is left over behind the cut: "yyy" is dropped up to its carriage return, and "id"
    // in the same read is answered as usual.
    pair.Send("yyy\rid\r");
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(tooLong + kIdAnswer));

    // A tail that arrives in a later read is a line of its own.
    pair.Send(std::string(449, 'x'));
    EXPECT_EQ(pair.StepAll(), 0);
    pair.Send("y");
    EXPECT_EQ(pair.StepAll(), 0);
    // The answer for an unknown word shows that "zid" was taken as command text. Had it been
    // skipped up to its line end like "yyy" above, no answer would follow.
    pair.Send("zid\r");
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(tooLong + kUnknownWord));
}

TEST(ServerModeSteps, BinarySwitchIsAnsweredByOneBinaryPacket)
{
    SessionPair pair;
    pair.Send("binary\r");
    EXPECT_EQ(pair.StepAll(), 0);
    const DataHeader header = Header(CMD_CONFIG, TYPE_BINARY, IO_SERVER_REQUEST);
    std::string answer = pair.ReceivedPacket();
    // Anything behind the packet, such as a text prompt, is appended and so breaks the comparison.
    answer += pair.ReadWaiting(0);
    // 16 bytes of preamble and header and 26 of text with its CR LF and NUL.
    EXPECT_EQ(answer.size(), 42u);
    EXPECT_EQ(answer, Packet(PKT_DATA, 0, &header, WithNul("Switched to Binary Mode\r\n")));
    EXPECT_EQ(pair.Session().Mode(), SESSION_BINARY);
}

// ---- BINARY mode ----

struct BinaryCase {
    const char* Name;
    std::string Sent;
    std::string Answer;
};

std::string Unsupported(std::uint8_t cmd, std::uint8_t type, std::uint8_t id = 0)
{
    const DataHeader header = Header(cmd, type, 0, id);
    return Packet(PKT_DATA, ERR_NOT_SUPPORTED, &header,
                  WithNul("Unsupported command CMD[" + Str(GetCmdStr(cmd)) + "] TYPE[" +
                          GetTypeStr(type) + "]\r\n"));
}

std::string ClientRecord()
{
    // The bytes are written out instead of encoded, so a change in the encoder's format shows up
    // here. They fit kSessionId and kPeerName and have to change with them. The lengths are given
    // because the tail holds NUL bytes, at which a plain literal would end.
    return std::string("\x82\x07\xD1\x8F", 4) + kPeerName + std::string(1, '\0') +
           std::string("\x81\x10\x81\x02\x81\xFF\x81\x00\x82\x00\x00\x8F\x00\x8F", 14);
}

DataHeader WithReserved(DataHeader header)
{
    // Non-zero bytes, used in the request and in the expected answer alike, since both are built
    // from kInfoId.
    const std::uint8_t reserved[4] = {1, 2, 3, 4};
    std::memcpy(header.Reserved, reserved, sizeof reserved);
    return header;
}

// The table below copies these headers and takes their addresses while it is being initialised, so
// they have to be defined before it.
const DataHeader kNone = Header(CMD_NONE, TYPE_NONE);
const DataHeader kInfoId = WithReserved(Header(CMD_INFO, TYPE_ID, 'B', 9));
const DataHeader kInfoClient = Header(CMD_INFO, TYPE_CLIENT, 0, 1);
const DataHeader kConfigServer = Header(CMD_CONFIG, TYPE_SERVER, 0, 3);
const DataHeader kConfigText = Header(CMD_CONFIG, TYPE_TEXT, 0, 4);
const DataHeader kData = Header(CMD_DATA, TYPE_NONE, 'B', 5);
const DataHeader kKill = Header(CMD_KILL, TYPE_CLIENT, 0, 6);

// CONFIG TEXT without a device is answered with result 0 and an explanation, while CONFIG SERVER
// reports a failure; both leave the mode as it was. The "abc" behind INFO CLIENT has to be
// consumed, or it would be taken for the next preamble. Two requests in one send are answered in
// their order.
const BinaryCase kBinaryCases[] = {
    {"short packet", Packet(PKT_SHORT, 0, nullptr), Packet(PKT_DATA, ERR_NOT_SUPPORTED, &kNone)},
    {"NONE with header", Request(kNone), Packet(PKT_DATA, ERR_NOT_SUPPORTED, &kNone)},
    {"ALIVE", Request(Header(CMD_ALIVE, TYPE_NONE)), Unsupported(CMD_ALIVE, TYPE_NONE)},
    {"QUIT", Request(Header(CMD_QUIT, TYPE_NONE, 0, 7)), Unsupported(CMD_QUIT, TYPE_NONE, 7)},
    {"HELP", Request(Header(CMD_HELP, TYPE_NONE)), Unsupported(CMD_HELP, TYPE_NONE)},
    {"unknown code", Request(Header(99, TYPE_CLIENT)), Unsupported(99, TYPE_CLIENT)},
    {"INFO of an unserved type", Request(Header(CMD_INFO, TYPE_VERSION)),
     Unsupported(CMD_INFO, TYPE_VERSION)},
    {"INFO ID", Request(kInfoId), Packet(PKT_DATA, 0, &kInfoId, ClientRecord())},
    {"INFO CLIENT", Request(kInfoClient), Packet(PKT_DATA, 0, &kInfoClient, ClientRecord())},
    {"request data is read and ignored", Request(kInfoClient, "abc"),
     Packet(PKT_DATA, 0, &kInfoClient, ClientRecord())},
    {"CONFIG SERVER is refused", Request(kConfigServer),
     Packet(PKT_DATA, ERR_SERVER_FAILURE, &kConfigServer,
            WithNul("Failed to switched to Server Mode\r\n"))},
    {"CONFIG TEXT while not attached", Request(kConfigText),
     Packet(PKT_DATA, 0, &kConfigText, WithNul("Not connected, please connect first\r\n"))},
    {"DATA while not attached", Request(kData, "TP\r"),
     Packet(PKT_DATA, ERR_CLOSED, &kData,
            WithNul("Device error: Resource is closed or not initialized(-14)"))},
    {"two requests at once", Request(kNone) + Request(kInfoId),
     Packet(PKT_DATA, ERR_NOT_SUPPORTED, &kNone) + Packet(PKT_DATA, 0, &kInfoId, ClientRecord())},
};

TEST(BinaryModeSteps, AnswersEachRequest)
{
    for (const BinaryCase& expected : kBinaryCases) {
        SCOPED_TRACE(expected.Name);
        SessionPair pair;
        // The mode is set directly and not by typing "binary", so there is no switch answer to
        // read away before the case.
        ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
        pair.Send(expected.Sent);
        EXPECT_EQ(pair.StepAll(), 0);
        EXPECT_TRUE(pair.Answers(expected.Answer));
        EXPECT_EQ(pair.Session().Mode(), SESSION_BINARY);
    }
}

TEST(BinaryModeSteps, KillAnswersAndEndsTheSession)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
    pair.Send(Request(kKill));
    // The result ends the session, yet the answer below must already have been written by then.
    EXPECT_EQ(pair.StepAll(), ERR_CLOSED);
    EXPECT_TRUE(pair.Answers(
        Packet(PKT_DATA, 0, &kKill, WithNul("Disconnecting " + Str(kLabel) + "\r\n"))));
}

struct MalformedCase {
    const char* Name;
    std::string Sent;
    TervoError Result;
};

// The first byte is the marker and the second the version. "GET" fails on both, and its result
// shows that the version is looked at first; 0x41 with version 2 gets as far as the marker check.
// A bare valid preamble fails with ERR_LENGTH once no header follows.
const MalformedCase kMalformedCases[] = {
    {"version 3", std::string("\x5C\x03\x00\x00", 4) + std::string(12, '\0'), ERR_PROTOCOL_VERSION},
    {"foreign marker", std::string("\x41\x02\x00\x00", 4), ERR_NOT_SUPPORTED},
    {"version checked before marker", std::string("GET / HTTP/1.0\r\n"), ERR_PROTOCOL_VERSION},
    {"no header after the preamble", std::string("\x5C\x02\x00\x00", 4), ERR_LENGTH},
};

TEST(BinaryModeSteps, MalformedPacketsEndTheSessionWithoutReply)
{
    for (const MalformedCase& expected : kMalformedCases) {
        SCOPED_TRACE(expected.Name);
        SessionPair pair;
        ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
        pair.Send(expected.Sent);
        // One step is enough: the failing code comes from the step that reads the packet.
        EXPECT_EQ(pair.Step(), expected.Result);
        EXPECT_TRUE(pair.StaysSilent());
    }
}

TEST(BinaryModeSteps, DropsARequestWhoseDataStopsAndReadsTheNext)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
    DataHeader announced = kInfoId;
    // The header promises 100 bytes, but only 50 follow.
    announced.DataSize = 100;
    std::uint8_t bytes[kPacketHeaderSize];
    // Preamble and header are written by hand, so that the announced size can differ from the data
    // sent.
    WritePreamble(MakePreamble(PKT_DATA, 0), bytes);
    WriteDataHeader(announced, bytes + kPreambleSize);
    pair.Send(std::string(reinterpret_cast<char*>(bytes), sizeof bytes) + std::string(50, 'x'));
    // Missing data is treated more mildly than a missing header: the step gives up on the request,
    // writes nothing and returns 0, so the session lives on.
    EXPECT_EQ(pair.Step(), 0);
    EXPECT_TRUE(pair.StaysSilent());

    // The answer to this request proves that the 50 bytes were thrown away; left in the buffer,
    // they would be read as its preamble.
    pair.Send(Request(kInfoId));
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(Packet(PKT_DATA, 0, &kInfoId, ClientRecord())));
}

TEST(BinaryModeSteps, LosesAPreambleThatPausesAndReadsAfresh)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
    pair.Send(std::string("\x5C\x02", 2));
    EXPECT_EQ(pair.Step(), 0);  // the 1000 ms wait for the rest runs out
    // Had the two bytes been kept, this packet would be read two bytes out of place and rejected
    // as malformed.
    pair.Send(Request(kInfoId));
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(Packet(PKT_DATA, 0, &kInfoId, ClientRecord())));
}

// ---- the device reply a session waits for ----

struct Reply {
    DataHeader Header;
    std::string Data;
    // MORE_DATA announces another reply to the same request; 0 or a failure code marks the last
    // one.
    TervoError Result;
};

void PostReply(CClient& session, const Reply& reply)
{
    RequesterInfo requester;
    // The reply is posted under the session's own requester data, as if the device answered a
    // request of this session.
    session.GetRequesterInfo(requester);
    ASSERT_EQ(session.Replies().PostData(requester, reply.Header, reply.Data.data(),
                                         static_cast<std::uint32_t>(reply.Data.size()),
                                         reply.Result),
              0);
}

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    // At offset 5120 the pattern is at 'Y', so the last byte of 5121 is distinguishable from a
    // restart at 'A'.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('A' + i % 26);
    return data;
}

struct ReplyCase {
    const char* Name;
    // SESSION_SERVER stands for the mode a new session starts in; the tests switch only for other
    // values.
    std::uint8_t Mode;
    DataHeader Pending;
    std::vector<Reply> Replies;
    std::string Answer;
};

// Its id 4 is the one the mismatch texts in the table refer to, as in "5 vs 4".
const DataHeader kDataRequest = Header(CMD_DATA, TYPE_NONE, 'B', 4);
// A request in this mode may be answered by several replies, each but the last marked MORE_DATA.
const DataHeader kDelayRequest = Header(CMD_DATA, TYPE_NONE, 'D', 8);
const DataHeader kConnectRequest = Header(CMD_CONNECT, TYPE_DEVICE, 'O', 0);
const DataHeader kDisconnectRequest = Header(CMD_DISCONNECT, TYPE_CLIENT, 'O', 0);

std::string Pieces(TervoError result, const DataHeader& header, const std::string& data)
{
    std::string out;
    std::size_t at = 0;
    // The loop ends after a piece shorter than 5120. 12000 bytes give 5120, 5120 and 1760; 5120
    // bytes give a full packet and an empty one; no data gives a single empty packet. substr
    // accepts an offset equal to the size, which the empty pieces need.
    for (;;) {
        // The type is spelled out because std::min cannot deduce one from a std::size_t and an
        // int.
        const std::size_t piece = std::min<std::size_t>(data.size() - at, 5120);
        out += Packet(PKT_DATA, result, &header, data.substr(at, piece));
        at += piece;
        if (piece < 5120) return out;
    }
}

// Both the session's own writing and the direct path are tested with this table. A failure code
// does not cut the data short: every piece carries it. In text sessions the connect message has
// two spaces because no device name is set, a disconnect that finds the connection already closed
// is reported as success, and a DATA reply is named only by command, type and size.
const ReplyCase kReplyCases[] = {
    {"empty reply",
     SESSION_BINARY,
     kDataRequest,
     {{kDataRequest, "", 0}},
     Packet(PKT_DATA, 0, &kDataRequest)},
    {"5120 bytes end with an empty packet",
     SESSION_BINARY,
     kDataRequest,
     {{kDataRequest, Pattern(5120), 0}},
     Packet(PKT_DATA, 0, &kDataRequest, Pattern(5120)) + Packet(PKT_DATA, 0, &kDataRequest)},
    {"5121 bytes",
     SESSION_BINARY,
     kDataRequest,
     {{kDataRequest, Pattern(5121), 0}},
     Packet(PKT_DATA, 0, &kDataRequest, Pattern(5120)) +
         Packet(PKT_DATA, 0, &kDataRequest, Pattern(5121).substr(5120))},
    {"12000 bytes with a failure",
     SESSION_BINARY,
     kDataRequest,
     {{kDataRequest, Pattern(12000), ERR_NO_TERMINATOR}},
     Pieces(ERR_NO_TERMINATOR, kDataRequest, Pattern(12000))},
    {"delay mode replies until the last",
     SESSION_BINARY,
     kDelayRequest,
     {{kDelayRequest, "1", MORE_DATA}, {kDelayRequest, "2", MORE_DATA}, {kDelayRequest, "3", 0}},
     Packet(PKT_DATA, MORE_DATA, &kDelayRequest, "1") +
         Packet(PKT_DATA, MORE_DATA, &kDelayRequest, "2") +
         Packet(PKT_DATA, 0, &kDelayRequest, "3")},
    {"id mismatch",
     SESSION_BINARY,
     kDataRequest,
     {{Header(CMD_DATA, TYPE_NONE, 'B', 5), "x", 0}},
     [] {
         // Packet takes the header by address, so the lambda gives it a named object. It is the
         // reply's header, id 5, that goes out with the refusal.
         const DataHeader five = Header(CMD_DATA, TYPE_NONE, 'B', 5);
         return Packet(PKT_DATA, ERR_SERVER_FAILURE, &five,
                       WithNul("Reply Id mismatch 5 vs 4\r\n"));
     }()},
    {"command mismatch",
     SESSION_BINARY,
     kDataRequest,
     {{Header(CMD_CONNECT, TYPE_DEVICE, 'B', 4), "", 0}},
     [] {
         // The id matches the request, so only the command can cause this refusal.
         const DataHeader connect = Header(CMD_CONNECT, TYPE_DEVICE, 'B', 4);
         return Packet(
             PKT_DATA, ERR_SERVER_FAILURE, &connect,
             WithNul("Command Reply mismatch.  Command[DATA][NONE] vs Reply[CONNECT][DEVICE]\r\n"));
     }()},
    {"connect failed, text session",
     SESSION_SERVER,
     kConnectRequest,
     {{kConnectRequest, "", ERR_NOT_SUPPORTED}},
     "Connect to  failed due to Operation not supported or disabled(-10)\r\n" + kPrompt},
    {"disconnect of a closed connection",
     SESSION_SERVER,
     kDisconnectRequest,
     {{kDisconnectRequest, "", ERR_CLOSED}},
     "Disconnected with info[Success(0)]\r\n" + kPrompt},
    {"other reply to a text session",
     SESSION_SERVER,
     kDataRequest,
     {{kDataRequest, "abc", -301}},
     "Unsupported reply: Cmd[0x0F] Type[0x00] size[3]\r\n" + kPrompt},
};

TEST(WaitForIoReplySteps, AnswersTheAwaitedReply)
{
    for (const ReplyCase& expected : kReplyCases) {
        SCOPED_TRACE(expected.Name);
        SessionPair pair;
        if (expected.Mode != SESSION_SERVER) {
            ASSERT_TRUE(pair.Session().SwitchIoMode(expected.Mode));
        }
        // Header and flag are set by hand to the state after a request has been passed to a
        // device, so no device connection is needed.
        pair.Session().PendingHeader = expected.Pending;
        pair.Session().AwaitingReply = true;
        // The replies are queued before the step, so in the delay case a single step has to write
        // all three.
        for (const Reply& reply : expected.Replies)
            PostReply(pair.Session(), reply);
        EXPECT_EQ(pair.Step(), 0);
        EXPECT_FALSE(pair.Session().AwaitingReply);
        EXPECT_TRUE(pair.Answers(expected.Answer));
    }
}

TEST(WaitForIoReplySteps, KeepsWaitingWhileMoreDataIsAnnounced)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
    pair.Session().PendingHeader = kDelayRequest;
    pair.Session().AwaitingReply = true;
    PostReply(pair.Session(), {kDelayRequest, "1", MORE_DATA});
    // The first reply is written and does not end the wait, so the call runs on until its time
    // limit. ERR_TIMEOUT here means "still waiting", not a failed request.
    EXPECT_EQ(WaitForIoReply(pair.Session()), ERR_TIMEOUT);
    EXPECT_TRUE(pair.Session().AwaitingReply);
    // While it waits, the session reads no request.
    pair.Send(Request(kInfoId));
    PostReply(pair.Session(), {kDelayRequest, "2", 0});
    // This step handles only the reply; the request sent above stays in the socket and is answered
    // by the StepAll further down.
    EXPECT_EQ(pair.Step(), 0);
    EXPECT_TRUE(pair.Answers(Packet(PKT_DATA, MORE_DATA, &kDelayRequest, "1") +
                             Packet(PKT_DATA, 0, &kDelayRequest, "2")));
    EXPECT_EQ(pair.StepAll(), 0);
    EXPECT_TRUE(pair.Answers(Packet(PKT_DATA, 0, &kInfoId, ClientRecord())));
}

// ---- the end of the device connection ----

TEST(ControllerDisconnectSteps, BinarySessionPassesOnTheAnswerPostedBeforeItEnds)
{
    // The device answered, then ended the connection (a master reset does so): the session
    // reacts to the end only after the client has its answer.
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_BINARY));
    pair.Session().PendingHeader = kDataRequest;
    pair.Session().AwaitingReply = true;
    PostReply(pair.Session(), {kDataRequest, ":", 0});
    // Reply and event are both pending when the handler is called, with the reply posted first, as
    // when the device answers and then ends the connection.
    pair.Session().DisconnectEvent().Set();
    // No step runs in between, so the handler itself has to write the queued answer, which the
    // checks below look for.
    EXPECT_FALSE(HandleControllerDisconnect(pair.Session()));
    EXPECT_FALSE(pair.Session().AwaitingReply);
    EXPECT_TRUE(pair.Answers(Packet(PKT_DATA, 0, &kDataRequest, ":")));
}

// ---- the awaited reply written by the thread that posts it ----

// The device thread posts each reply while the session offers to let it write the awaited one
// itself. Whether a reply goes out at once or through the session, the client reads the same
// bytes as when the session writes them all.
TEST(DirectReplySteps, ClientReadsTheSameBytesWhoeverWritesThem)
{
    for (const ReplyCase& expected : kReplyCases) {
        SCOPED_TRACE(expected.Name);
        SessionPair pair;
        CClient& session = pair.Session();
        if (expected.Mode != SESSION_SERVER) {
            ASSERT_TRUE(session.SwitchIoMode(expected.Mode));
        }
        session.PendingHeader = expected.Pending;
        session.AwaitingReply = true;
        // The offer names the request whose reply may be written directly, so it is made after the
        // wait for that reply has been set up.
        session.OfferDirectReply(expected.Pending);
        RequesterInfo requester;
        session.GetRequesterInfo(requester);
        for (const Reply& reply : expected.Replies)
            ASSERT_EQ(session.PostDeviceReply(requester, reply.Header, reply.Data.data(),
                                              static_cast<std::uint32_t>(reply.Data.size()),
                                              reply.Result),
                      0);
        DirectReply delivered;
        // The offer has to be withdrawn before the session steps again. The result tells whether
        // the posted reply has already been written, so that it is not sent twice.
        const bool direct = session.EndDirectReply(delivered);
        // Only a binary session's own reply that fits one packet goes without the session.
        const bool eligible = expected.Mode == SESSION_BINARY && expected.Replies.size() == 1 &&
                              expected.Replies[0].Header.Id == expected.Pending.Id &&
                              expected.Replies[0].Header.Cmd == expected.Pending.Cmd &&
                              expected.Replies[0].Data.size() < 5120;
        // A reply of exactly 5120 bytes is not eligible, because it needs a closing empty packet.
        // Mismatched replies and those that come in several parts are queued, as the session has
        // to judge or follow them.
        EXPECT_EQ(direct, eligible);
        if (direct) {
            // A reply that was written directly must not be in the queue as well, or the client
            // would read it again.
            EXPECT_EQ(session.Replies().Count(), 0);
            EXPECT_EQ(delivered.Header.Id, expected.Pending.Id);
            // No step handles this reply, so the test ends the wait in the session's place.
            session.AwaitingReply = false;
        } else {
            // Otherwise one ordinary step has to write whatever was queued, including the
            // refusals.
            EXPECT_EQ(pair.Step(), 0);
        }
        EXPECT_FALSE(session.AwaitingReply);
        EXPECT_TRUE(pair.Answers(expected.Answer));
    }
}

TEST(DirectReplySteps, ReplyWithoutAnOfferIsQueued)
{
    SessionPair pair;
    CClient& session = pair.Session();
    ASSERT_TRUE(session.SwitchIoMode(SESSION_BINARY));
    RequesterInfo requester;
    session.GetRequesterInfo(requester);
    ASSERT_EQ(session.PostDeviceReply(requester, kDataRequest, ":", 1, 0), 0);
    // Nothing was offered, so posting succeeds but only fills the queue.
    EXPECT_EQ(session.Replies().Count(), 1);
    // A reply queued before the offer keeps its place: the next one waits behind it.
    session.OfferDirectReply(kDataRequest);
    // Writing this one directly would let it overtake the reply already queued, so the order is
    // kept by queueing it too.
    ASSERT_EQ(session.PostDeviceReply(requester, kDataRequest, ":", 1, 0), 0);
    DirectReply delivered;
    EXPECT_FALSE(session.EndDirectReply(delivered));
    EXPECT_EQ(session.Replies().Count(), 2);
    EXPECT_TRUE(pair.StaysSilent());
}

// A client whose receive buffers are full: the device thread never waits for it. The session
// writes the reply (or what the device thread could not) with its bounded write.
class FullClientSteps : public testing::Test
{
protected:
    void SetUp() override
    {
        CClient& session = pair_.Session();
        ASSERT_TRUE(session.SwitchIoMode(SESSION_BINARY));
        session.PendingHeader = kDataRequest;
        session.AwaitingReply = true;
        session.GetRequesterInfo(requester_);
        // Fill the link until it takes nothing more.
        const std::string chunk(4096, 'f');
        for (;;) {
            // The return value is the number of bytes taken, which may be less than the chunk; 0
            // means there is no room and a negative value is a failure.
            const TervoError sent =
                session.Socket()->SendNow(chunk.data(), static_cast<int>(chunk.size()));
            ASSERT_GE(sent, 0);
            if (sent == 0) break;
            // The exact amount is kept, because the filler reaches the client in front of the
            // reply and has to be counted off.
            filler_ += static_cast<std::size_t>(sent);
        }
    }

    // Posts the awaited reply while the session offers it; true when it went out directly.
    bool PostOffered(const std::string& data)
    {
        CClient& session = pair_.Session();
        session.OfferDirectReply(kDataRequest);
        // Posting reports success even when nothing could be written, since the reply is then left
        // to the session.
        EXPECT_EQ(session.PostDeviceReply(requester_, kDataRequest, data.data(),
                                          static_cast<std::uint32_t>(data.size()), 0),
                  0);
        DirectReply delivered;
        return session.EndDirectReply(delivered);
    }

    SessionPair pair_;
    RequesterInfo requester_;
    // Bytes that SetUp put into the link and the client has not read yet.
    std::size_t filler_ = 0;
};

TEST_F(FullClientSteps, ReplyArrivesWhenTheClientReadsAgain)
{
    const std::string data = Pattern(3000);
    // The packet finds no room in the full link, so the direct attempt comes to nothing and the
    // whole reply waits in the queue.
    EXPECT_FALSE(PostOffered(data));
    ASSERT_EQ(pair_.Session().Replies().Count(), 1);
    // The session writes while the client reads.
    std::thread session([this] { EXPECT_EQ(pair_.Step(), 0); });
    // The step runs in its own thread because it waits for room that only the reads below can
    // make. Run here, it would use up its time limit before the first byte was read.
    const std::size_t expected = filler_ + kPacketHeaderSize + data.size();
    std::string received = pair_.ReadUpTo(expected, kArrivalLimitMs);
    // Joined before the checks: ReadWaiting(0) sees only what has been written by then, and the
    // flag belongs to the session thread until it is done.
    session.join();
    received += pair_.ReadWaiting(0);
    EXPECT_FALSE(pair_.Session().AwaitingReply);
    // The size must hold before the string is split, as substr throws for an offset past the end.
    ASSERT_EQ(received.size(), expected);
    EXPECT_EQ(received.substr(0, filler_), std::string(filler_, 'f'));
    EXPECT_EQ(received.substr(filler_), Packet(PKT_DATA, 0, &kDataRequest, data));
}

TEST(DirectReplySteps, SessionWritesTheRestOfAPartlyWrittenReply)
{
    // The device thread's send took only the first bytes of the packet (a TCP link with little
    // room): the session follows them with the rest, and the client reads one whole packet.
    SessionPair pair;
    CClient& session = pair.Session();
    ASSERT_TRUE(session.SwitchIoMode(SESSION_BINARY));
    session.PendingHeader = kDataRequest;
    session.AwaitingReply = true;
    const std::string data = Pattern(3000);
    const std::string packet = Packet(PKT_DATA, 0, &kDataRequest, data);
    // The cuts fall into the preamble, into the header and, past the 16 bytes of both, into the
    // data.
    for (const std::uint32_t written : {1u, 10u, 2000u}) {
        SCOPED_TRACE(written);
        // The test sends the start of the packet itself, standing in for a device thread whose
        // send took only that much.
        ASSERT_EQ(session.Socket()->SendNow(packet.data(), static_cast<int>(written)),
                  static_cast<TervoError>(written));
        RequesterInfo requester;
        session.GetRequesterInfo(requester);
        // The last argument counts the bytes of the packet already sent, headers included. The
        // full data is posted all the same, and the session works out what is left.
        ASSERT_EQ(session.Replies().PostData(requester, kDataRequest, data.data(),
                                             static_cast<std::uint32_t>(data.size()), 0, written),
                  0);
        EXPECT_EQ(pair.Step(), 0);
        EXPECT_TRUE(pair.Answers(packet));
        // The step has ended the wait, so it is set up again for the next cut.
        session.AwaitingReply = true;
    }
}

TEST_F(FullClientSteps, ClientThatNeverReadsEndsTheSession)
{
    // Nothing reads the peer's end in this test, so even a reply of one byte finds no room.
    EXPECT_FALSE(PostOffered(":"));
    // The session's write gives up after its bound and shuts the link down...
    EXPECT_EQ(pair_.Step(), 0);
    // The step before returns 0 although its write failed; this flag is what shows the failure at
    // that point.
    EXPECT_TRUE(pair_.Session().Socket()->SendStalled());
    // ...so that the session ends as on a broken connection.
    EXPECT_EQ(pair_.Step(), ERR_CLOSED);
}

// ---- with a device connection ----

// The I/O thread of the test's device connections: it leaves the requests in the queue for
// the test to inspect, and removes its connection when stopped.
TervoError IdleIoThread(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* connection = static_cast<CConnection*>(block->Argument);
    // Core and connection were copied out above, as the block is gone after this.
    block.reset();
    CDBConnection& registry = Globals()->ConnectionRegistry();
    // Without a time limit, as the thread has nothing to do but wait for its stop.
    core->StopEvent().Wait(platform::kWaitForever);
    // TearDown waits for the registry to become empty, so a thread that left without this would
    // use up that wait and fail the test.
    registry.RemoveConnection(connection->Device);
    return 0;
}

// A session attached to a device connection whose queue the test reads.
class AttachedSessionSteps : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Globals(), nullptr);
        CDBConnection& registry = Globals()->ConnectionRegistry();
        // Set before the connection is opened, because its thread is started with the procedure
        // registered at that time.
        registry.SetIoThreadProcedure(IdleIoThread);
        DeviceRecord record;
        InitDeviceRecord(record);
        ParseConnectionStr(record, connection_.c_str());
        RequesterInfo requester;
        pair_.Session().GetRequesterInfo(requester);
        ASSERT_EQ(registry.OpenConnection(requester, record, kConnectRequest), 0);
        // Read after the connection has been opened; the tests compare it with the id the session
        // reports.
        connectionId_ = record.Id;
        // Attaches the session by name, in place of the CONNECT reply that would normally do so.
        pair_.Session().SetConnectionString(record.Connection);
        // Besides checking the request, this takes it off the queue, so that a test later sees
        // only what it caused itself.
        ASSERT_EQ(Requests().size(), 1u);  // the CONNECT
    }

    // The connection leaves the registry before the next test (or the program's end) begins.
    void TearDown() override
    {
        CDBConnection& registry = Globals()->ConnectionRegistry();
        RequesterInfo requester;
        // Only asks the connections to end; their threads leave the registry in their own time,
        // hence the wait below.
        registry.DisconnectAll(requester);
        for (int wait = 0; wait < kLeaveWaitSteps && registry.GetConnectionCount() > 0; ++wait)
            platform::SleepMs(kLeaveWaitStepMs);
        EXPECT_EQ(registry.GetConnectionCount(), 0);
    }

    // 500 steps of 10 ms bound the wait at about five seconds; it ends sooner once the registry is
    // empty.
    static constexpr int kLeaveWaitSteps = 500;
    static constexpr std::uint32_t kLeaveWaitStepMs = 10;

    // A copy of the parts the tests look at, which outlives the request item it was taken from.
    struct Queued {
        DataHeader Header;
        std::string Data;
    };

    // Takes every request queued on the connection.
    std::vector<Queued> Requests()
    {
        std::vector<Queued> out;
        // The queue is reached through the registry by connection name, and taking stops when it
        // is empty. Requests are consumed, so a second call returns only newer ones.
        Globals()->ConnectionRegistry().UseConnection(connection_.c_str(), [&out](CConnection& c) {
            while (std::unique_ptr<RequestItem> item = c.Requests.Take())
                out.push_back({item->Header,
                               std::string(reinterpret_cast<char*>(item->Data.get()), item->Size)});
        });
        return out;
    }

    std::vector<std::string> RequestData()
    {
        std::vector<std::string> out;
        for (const Queued& queued : Requests())
            out.push_back(queued.Data);
        return out;
    }

    // The I/O thread does nothing, so no connection to this address is attempted; it serves as the
    // registry key and the expected name.
    std::string connection_ = "eth:tcp:127.0.0.9:23";
    TervoId connectionId_ = 0;
    SessionPair pair_;
};

TEST_F(AttachedSessionSteps, InfoNamesTheConnection)
{
    pair_.Send("ID\r");
    EXPECT_EQ(pair_.StepAll(), 0);
    char idName[32];
    // An attached session shows the connection's id here, where one without a device shows
    // "InvalidID".
    std::snprintf(idName, sizeof idName, "Device[%i]", connectionId_);
    EXPECT_TRUE(
        pair_.Answers(Str(kLabel) + " -> " + idName + ":Dev[" + connection_ + "]\r\n" + kPrompt));

    ASSERT_TRUE(pair_.Session().SwitchIoMode(SESSION_BINARY));
    pair_.Send(Request(kInfoId));
    EXPECT_EQ(pair_.StepAll(), 0);
    const std::string answer = pair_.ReceivedPacket();
    // Guards the subtraction below, so the decoder gets a positive length.
    ASSERT_GT(answer.size(), kPacketHeaderSize);
    ClientInfoFields fields;
    ASSERT_TRUE(
        DecodeClientInfo(reinterpret_cast<const std::uint8_t*>(answer.data()) + kPacketHeaderSize,
                         static_cast<int>(answer.size() - kPacketHeaderSize), fields));
    EXPECT_EQ(fields.Id, kSessionId);
    EXPECT_EQ(fields.ConnectionId, connectionId_);
    EXPECT_EQ(Str(fields.Connection), connection_);
}

TEST_F(AttachedSessionSteps, BinaryDataGoesToTheDeviceAndItsReplyBack)
{
    ASSERT_TRUE(pair_.Session().SwitchIoMode(SESSION_BINARY));
    pair_.Send(Request(kDataRequest, "TP\r"));
    EXPECT_EQ(pair_.StepAll(), 0);
    // The request has been passed on, but no reply exists yet, so the session must be left
    // waiting.
    EXPECT_TRUE(pair_.Session().AwaitingReply);
    const std::vector<Queued> queued = Requests();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].Header.Id, kDataRequest.Id);
    EXPECT_EQ(queued[0].Data, "TP\r");

    // 6000 bytes come back as packets of 5120 and 880.
    PostReply(pair_.Session(), {kDataRequest, Pattern(6000), 0});
    EXPECT_EQ(pair_.Step(), 0);
    EXPECT_TRUE(pair_.Answers(Pieces(0, kDataRequest, Pattern(6000))));
}

TEST_F(AttachedSessionSteps, PassThroughForwardsTypedBytesAndLeavesOnEscape)
{
    pair_.Send("TEXT\r");
    EXPECT_EQ(pair_.StepAll(), 0);
    EXPECT_TRUE(
        pair_.Answers("Switched to Text Mode... Type \"+++\" to switch to Server Mode\r\n"));
    ASSERT_EQ(pair_.Session().Mode(), SESSION_TEXT);

    pair_.Send("ab++");
    EXPECT_EQ(pair_.StepAll(), 0);
    pair_.Send("c");
    EXPECT_EQ(pair_.StepAll(), 0);
    // The two pluses were held until "c" showed that no escape was coming, then went out singly
    // before it. Reading the queue also empties it, so the count of three below covers only the
    // input that follows.
    EXPECT_EQ(RequestData(), (std::vector<std::string>{"ab", "+", "+", "c"}));

    pair_.Send("a+b");
    EXPECT_EQ(pair_.StepAll(), 0);
    pair_.Send("xy++");
    EXPECT_EQ(pair_.StepAll(), 0);
    // Completes the escape begun in the read before. The two held pluses are dropped with it, so
    // the device sees "xy" and then just the empty request.
    pair_.Send("+");
    EXPECT_EQ(pair_.StepAll(), 0);
    const std::vector<Queued> queued = Requests();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].Data, "a+b");
    // Typed bytes are marked as unbuffered, in contrast to the closing request two entries on.
    EXPECT_EQ(queued[0].Header.IoMode, IO_UNBUFFERED);
    EXPECT_EQ(queued[1].Data, "xy");
    EXPECT_EQ(queued[2].Data, "");
    EXPECT_EQ(queued[2].Header.IoMode, IO_NORMAL);  // ends the device's unbuffered mode
    EXPECT_TRUE(
        pair_.Answers("\r\nESC key detected... discard input buffer and switch to Server Mode. "
                      "\r\nHit Enter to continue...\r\n"));
    EXPECT_EQ(pair_.Session().Mode(), SESSION_SERVER);
}

TEST_F(AttachedSessionSteps, PassThroughForwardsDeviceOutput)
{
    ASSERT_TRUE(pair_.Session().SwitchIoMode(SESSION_TEXT));
    // No reply is awaited here: in this mode device output is passed on when it comes, without
    // packet or prompt around it.
    PostReply(pair_.Session(), {Header(CMD_DATA, TYPE_NONE, 'A'), "output\r\n:", 0});
    EXPECT_EQ(pair_.Step(), 0);
    EXPECT_TRUE(pair_.Answers("output\r\n:"));
}

TEST_F(AttachedSessionSteps, PassThroughReportsARefusingDevice)
{
    ASSERT_TRUE(pair_.Session().SwitchIoMode(SESSION_TEXT));
    // Closing the queue with a code makes the next post fail with that code, which stands in for a
    // device that is being reset.
    Globals()->ConnectionRegistry().UseConnection(
        connection_.c_str(), [](CConnection& c) { c.Requests.Close(ERR_DEVICE_RESETTING); });
    pair_.Send("x");
    // The step hands the refusal's code back to its caller, and the client is told the same code
    // as a number.
    EXPECT_EQ(pair_.Step(), ERR_DEVICE_RESETTING);
    EXPECT_TRUE(pair_.Answers("Device error -507\r\n"));
}

TEST(PassThroughSteps, AnswersNotConnectedWithoutADevice)
{
    SessionPair pair;
    ASSERT_TRUE(pair.Session().SwitchIoMode(SESSION_TEXT));
    pair.Send("abc");
    EXPECT_EQ(pair.Step(), 0);
    EXPECT_TRUE(pair.Answers("not connected\r\n"));
    // The escape works without a device too: the same message comes back in place of the notice,
    // but the session has left the pass-through mode.
    pair.Send("+++");
    EXPECT_EQ(pair.Step(), 0);
    EXPECT_TRUE(pair.Answers("not connected\r\n"));
    EXPECT_EQ(pair.Session().Mode(), SESSION_SERVER);
}

TEST_F(AttachedSessionSteps, StrayReplyDoesNotShiftLaterAnswers)
{
    pair_.Send("RECONNECT\r");
    EXPECT_EQ(pair_.StepAll(), 0);
    const std::vector<Queued> queued = Requests();
    ASSERT_EQ(queued.size(), 1u);
    // RECONNECT travels to the device as a DATA request, told apart only by its I/O mode.
    EXPECT_EQ(queued[0].Header.Cmd, CMD_DATA);
    EXPECT_EQ(queued[0].Header.IoMode, IO_RESET);
    // Nothing is written for the command itself, not even a prompt; the text comes from the
    // device's answer.
    EXPECT_TRUE(pair_.StaysSilent());

    // The device answers RECONNECT; nothing waits for that answer.
    PostReply(pair_.Session(), {queued[0].Header, "reset done\r\n", 0});
    // The step has to take the unexpected reply off the queue. Left there, it would be taken for
    // the answer to the next request and every later answer would be one behind.
    EXPECT_EQ(pair_.Step(), 0);
    EXPECT_TRUE(pair_.Answers("reset done\r\n"));

    // A later request's reply is its own.
    pair_.Session().PendingHeader = kConnectRequest;
    pair_.Session().AwaitingReply = true;
    PostReply(pair_.Session(), {kConnectRequest, "", 0});
    EXPECT_EQ(pair_.Step(), 0);
    // The name in this text comes from the connection string set in SetUp, as the reply itself is
    // empty.
    EXPECT_TRUE(pair_.Answers("Connected to " + connection_ + "\r\n" + kPrompt));
}

}  // namespace
