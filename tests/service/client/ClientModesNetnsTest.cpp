// Client sessions end to end: the real service, started through its export, in a network
// namespace of its own; clients connect to 127.0.0.1:8000 and the test checks the exact bytes.
// Device connections get a stand-in I/O thread that answers the way a controller link would.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/CClient.h"
#include "client/CDBClient.h"
#include "client/ClientModeServer.h"
#include "common/ClientInfoRecord.h"
#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "support/PrivateNetwork.h"
#include "support/service/ProtocolTestPackets.h"
#include "support/service/ShortStopPause.h"
#include "support/TcpPeer.h"

using namespace tervo;
using protocoltest::Header;
using protocoltest::Packet;
using protocoltest::WithNul;

namespace {

// Default silence window of ReadQuiet, used where the absence of a greeting is asserted; checks
// after an answer use a shorter 100 ms.
constexpr int kQuietMs = 300;
constexpr int kAnswerWaitMs = 5000;
const std::string kPrompt = "] ";
const std::string kUnknownWord = "Command Error: Operation not supported or disabled(-10)\r\n] ";

std::string Request(const DataHeader& header, const std::string& data = {})
{
    return Packet(PKT_DATA, 0, &header, data);
}

// The period of 26 does not divide 5120, the size at which replies are split: the second piece
// starts with 'y' (5120 % 26 is 24), so a piece that is repeated or starts at the wrong offset
// shows in the comparison.
std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

// ---- the stand-in device I/O thread ----

// Request data that makes the stand-in answer with this many bytes ("size 6000"), or with the
// wrong sequence id ("wrong id").
constexpr char kSizeRequest[] = "size ";
constexpr char kWrongIdRequest[] = "wrong id";

// Plays the controller for one request. The reply goes back through the client registry with the
// requester and header of the request, so the session can match it by sequence id.
void AnswerRequest(const RequestItem& item)
{
    CDBClient& clients = Globals()->ClientRegistry();
    // Built with the explicit size, since request data is counted bytes and need not end in a NUL.
    const std::string data(reinterpret_cast<const char*>(item.Data.get()), item.Size);
    if (item.Header.Cmd == CMD_KILL) return;  // taken without an answer
    // Commands other than DATA, CONNECT among them, get an empty reply with result 0, from which
    // the service makes its own "Connected to" text.
    if (item.Header.Cmd != CMD_DATA) {
        clients.PostClientReply(item.Requester, item.Header, nullptr, 0, 0);
        return;
    }
    if (data.rfind(kSizeRequest, 0) == 0) {
        // "size 6000" leaves "6000" after the five characters of the prefix, so 6000 pattern bytes
        // are sent. Anything but a number there makes std::stoul throw in this thread.
        const std::string reply = Pattern(std::stoul(data.substr(std::strlen(kSizeRequest))));
        clients.PostClientReply(item.Requester, item.Header, reply.data(),
                                static_cast<std::uint32_t>(reply.size()), 0);
        return;
    }
    DataHeader header = item.Header;
    // Only the header copy changes, so request 40 is answered with id 41; the cast wraps 255 to 0.
    if (data == kWrongIdRequest) header.Id = static_cast<std::uint8_t>(header.Id + 1);
    // The prefix tells device output from an echo by the service, and it makes the answer to an
    // empty request visible as a bare "echo:".
    const std::string echo = "echo:" + data;
    clients.PostClientReply(item.Requester, header, echo.data(),
                            static_cast<std::uint32_t>(echo.size()), 0);
}

// Runs one device connection from start to stop: it alternates between checking the stop event and
// taking a request, then deregisters the connection and signals Finished.
TervoError StandInIoThread(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* connection = static_cast<CConnection*>(block->Argument);
    // Core and connection are read out first, because the block is freed here and not when the
    // thread ends.
    block.reset();
    CDBConnection& registry = Globals()->ConnectionRegistry();
    connection->Finished.Reset();
    // A wait of 0 only polls the event, so the loop runs until a stop has been requested.
    while (core->StopEvent().Wait(0) == platform::WaitResult::Timeout) {
        std::unique_ptr<RequestItem> item = connection->Requests.Take();
        // The wait on an empty queue is bounded, so the loop comes back to the stop check even if
        // no request is ever posted.
        if (item)
            AnswerRequest(*item);
        else
            connection->Requests.WaitPosted(20);
    }
    registry.RemoveConnection(connection->Device);
    // Set after the removal, so whoever waits for Finished finds the connection already gone from
    // the registry.
    connection->Finished.Set();
    return 0;
}

// ---- a client of port 8000 ----

// The shared peer with these tests' time limits as defaults, the name the service gives it,
// and a read of an exact answer that also sees anything after it.
class TcpClient : public testsupport::TcpPeer
{
public:
    TcpClient() : TcpPeer("127.0.0.1", CLIENT_TCP_PORT) {}

    // The service names a client by address and port. The port is the local one picked at connect
    // time, so the name exists only once the client is connected.
    std::string Name() const { return "cln:tcp:127.0.0.1:" + std::to_string(LocalPort()); }
    // A failed ASSERT leaves only this function; the calling test records the failure and runs on.
    void Send(const std::string& bytes) { ASSERT_TRUE(TcpPeer::Send(bytes)); }
    std::string Read(std::size_t n, int timeoutMs = kAnswerWaitMs)
    {
        return TcpPeer::Read(n, timeoutMs);
    }
    std::string ReadQuiet(int quietMs = kQuietMs) { return TcpPeer::ReadQuiet(quietMs); }
    std::string ReadUntil(const std::string& ending, int timeoutMs = kAnswerWaitMs)
    {
        return TcpPeer::ReadUntil(ending, timeoutMs);
    }
    // Exactly the expected bytes, and nothing after them.
    std::string ReadExactly(const std::string& expected)
    {
        // Extra bytes are appended to the result instead of being reported here, so one comparison
        // in the caller catches a short, a wrong and an overlong answer.
        std::string out = Read(expected.size());
        return out + ReadQuiet(100);
    }
    // True once the service has closed the connection (within the limit).
    bool WaitClosed(int timeoutMs = kAnswerWaitMs) { return WaitEnd(timeoutMs); }
};

// The session id, read from the answer to ID ("IoClient:Client[2345][...] -> ...").
TervoId SessionId(TcpClient& client)
{
    // This is a typed command line, so the session must still be in SERVER mode; tests take the id
    // before they switch to binary.
    client.Send("ID\r");
    // The ending includes the line break because "] " alone already occurs inside the label, in
    // front of the arrow, and would cut the answer short.
    const std::string answer = client.ReadUntil("\r\n] ");
    const std::size_t at = answer.find("Client[");
    // "Client[" has seven characters and the id four digits, so "Client[2345]" yields 2345. An
    // answer without a label gives 0.
    return at == std::string::npos ? 0 : static_cast<TervoId>(std::stoi(answer.substr(at + 7, 4)));
}

std::string Label(TervoId id, const TcpClient& client)
{
    return "IoClient:Client[" + std::to_string(id) + "][" + client.Name() + "]";
}

// One service for the whole program: every stop pauses for more than three seconds.
class ClientSessionsEndToEnd : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The service listens on a fixed port, so it is started only inside the private network.
        // Otherwise started_ stays false and the teardown has nothing to stop.
        if (!testsupport::InPrivateNetwork()) return;
        testsupport::ShortenStopPause();
        StartTervoService();
        // Must be in place before a test sends CONNECT, since the tests expect the echoes and
        // patterns of StandInIoThread from their device.
        Globals()->ConnectionRegistry().SetIoThreadProcedure(StandInIoThread);
        started_ = true;
    }
    static void TearDownTestSuite()
    {
        if (started_) StopTervoService();
        started_ = false;
    }
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    static bool started_;
};

bool ClientSessionsEndToEnd::started_ = false;

// ---- SERVER mode ----

struct TextCase {
    const char* Name;
    std::string Typed;
    std::string Answer;
};

// The cases share one connection and run in order, so none of them may attach a device, change the
// mode or leave a partly typed line behind.
TEST_F(ClientSessionsEndToEnd, TextModeAnswersAsTyped)
{
    TcpClient client;
    ASSERT_TRUE(client.Connected());
    // No greeting, no prompt before the first command.
    EXPECT_EQ(client.ReadQuiet(), "");
    const TervoId id = SessionId(client);
    ASSERT_GE(id, ID_CLIENT_FIRST);
    ASSERT_LE(id, ID_CLIENT_LAST);
    // A session without a device shows "InvalidID" and an empty name after the arrow.
    const std::string idAnswer = Label(id, client) + " -> InvalidID:Dev[]\r\n" + kPrompt;

    // Edits are applied before the line is looked up: "abc", two backspaces and "xy" leave "axy",
    // an unknown word, while "ix", delete and "d" leave "id". That literal is split because a hex
    // escape takes all hex digits that follow, and "d" is one.
    const TextCase cases[] = {
        {"help", "help\r", std::string(kServerMenu) + kPrompt},
        {"HELP in another case", "HeLp\r\n", std::string(kServerMenu) + kPrompt},
        {"empty line", "\r", kPrompt},
        {"unknown word", "FOO\r", kUnknownWord},
        {"wrong second word", "list foo\r",
         "Command Error: Invalid argument(s) or data(-100)\r\n] "},
        {"config without IP", "config\r", kUnknownWord},
        {"id", "id\r", idAnswer},
        {"backspace edits the line", "abc\b\bxy\r", kUnknownWord},
        {"delete edits the line",
         "ix\x7f"
         "d\r",
         idAnswer},
        {"a line of 448 characters", std::string(448, 'x') + "\r", kUnknownWord},
        {"text while not attached", "TEXT\r", "Not connected, please connect first\r\n" + kPrompt},
        {"reconnect while not attached", "reconnect\r", "not connected\r\n" + kPrompt},
    };
    for (const TextCase& expected : cases) {
        SCOPED_TRACE(expected.Name);
        client.Send(expected.Typed);
        EXPECT_EQ(client.ReadExactly(expected.Answer), expected.Answer);
    }

    // 449 characters fill the line: it is discarded, the next one is taken.
    client.Send(std::string(449, 'x'));
    // The carriage return belongs to the discarded line and earns no prompt of its own. The
    // expected bytes therefore hold one prompt after the notice and one after the id answer.
    client.Send("\rid\r");
    const std::string discarded = "Input is too long and is discarded\r\n" + kPrompt + idAnswer;
    EXPECT_EQ(client.ReadExactly(discarded), discarded);

    // Comes last because it ends the session; no prompt follows its answer.
    client.Send("kill\r");
    const std::string disconnecting = "Disconnecting " + Label(id, client) + "\r\n";
    EXPECT_EQ(client.Read(disconnecting.size()), disconnecting);
    EXPECT_TRUE(client.WaitClosed());
}

// ---- BINARY mode ----

std::string ClientRecord(TervoId id, const std::string& name, TervoId connectionId = 0,
                         const std::string& connection = {})
{
    // The record is written by the shared encoder, so the comparison checks the field values the
    // service fills in, not the byte layout as such.
    ClientInfoFields fields;
    fields.Id = id;
    // Copies at most size - 1 characters, which leaves the last byte of the field untouched; a
    // longer name would be cut.
    std::strncpy(fields.Address, name.c_str(), sizeof fields.Address - 1);
    fields.Kind = 16;
    fields.Transport = 2;
    fields.Last = 255;
    fields.ConnectionId = connectionId;
    std::strncpy(fields.Connection, connection.c_str(), sizeof fields.Connection - 1);
    std::uint8_t record[kClientInfoBufferSize];
    const int length = EncodeClientInfo(record, sizeof record, fields);
    // Only the encoded length is returned, not the whole buffer.
    return std::string(reinterpret_cast<char*>(record), static_cast<std::size_t>(length));
}

// A refusal repeats the request's header, sequence id included, and names the command and type in
// text that ends with CR LF and a NUL.
std::string Unsupported(const DataHeader& header)
{
    return Packet(PKT_DATA, ERR_NOT_SUPPORTED, &header,
                  WithNul("Unsupported command CMD[" + std::string(GetCmdStr(header.Cmd)) +
                          "] TYPE[" + GetTypeStr(header.Type) + "]\r\n"));
}

// A session switched to binary, as a program opens its channel.
void SwitchToBinary(TcpClient& client)
{
    // The last command sent as typed text; from here on the session expects packets, and its
    // answer to this line is already one.
    client.Send("binary\r");
    const DataHeader answered = Header(CMD_CONFIG, TYPE_BINARY, IO_SERVER_REQUEST);
    // 42 bytes are 16 of preamble and header plus 26 of text: 23 characters, CR LF and the NUL.
    const std::string answer = client.Read(42);
    EXPECT_EQ(answer, Packet(PKT_DATA, 0, &answered, WithNul("Switched to Binary Mode\r\n")));
}

TEST_F(ClientSessionsEndToEnd, BinaryModeAnswersEachRequest)
{
    TcpClient client;
    ASSERT_TRUE(client.Connected());
    const TervoId id = SessionId(client);
    SwitchToBinary(client);

    // A short packet carries no header, so its answer comes with this one. The requests below have
    // differing sequence ids, so an answer to another request would not match.
    const DataHeader none = Header(CMD_NONE, TYPE_NONE);
    const DataHeader alive = Header(CMD_ALIVE, TYPE_NONE, 0, 1);
    const DataHeader help = Header(CMD_HELP, TYPE_NONE, 0, 2);
    const DataHeader quit = Header(CMD_QUIT, TYPE_NONE, 0, 3);
    const DataHeader infoId = Header(CMD_INFO, TYPE_ID, 'B', 77);
    const DataHeader configServer = Header(CMD_CONFIG, TYPE_SERVER, 0, 5);
    const DataHeader data = Header(CMD_DATA, TYPE_NONE, 'B', 6);
    // The refused CONFIG SERVER must leave the session in binary mode, or the DATA case after it
    // would be read as typed text.
    const struct {
        const char* Name;
        std::string Sent;
        std::string Answer;
    } cases[] = {
        {"short packet", Packet(PKT_SHORT, 0, nullptr), Packet(PKT_DATA, ERR_NOT_SUPPORTED, &none)},
        {"ALIVE", Request(alive), Unsupported(alive)},
        {"HELP", Request(help), Unsupported(help)},
        {"QUIT", Request(quit), Unsupported(quit)},
        {"INFO ID", Request(infoId), Packet(PKT_DATA, 0, &infoId, ClientRecord(id, client.Name()))},
        {"CONFIG SERVER", Request(configServer),
         Packet(PKT_DATA, ERR_SERVER_FAILURE, &configServer,
                WithNul("Failed to switched to Server Mode\r\n"))},
        {"DATA while not attached", Request(data, "TP\r"),
         Packet(PKT_DATA, ERR_CLOSED, &data,
                WithNul("Device error: Resource is closed or not initialized(-14)"))},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.Name);
        client.Send(expected.Sent);
        EXPECT_EQ(client.Read(expected.Answer.size()), expected.Answer);
        // Reading by length would miss a second packet or trailing text, hence the check for
        // silence after each answer.
        EXPECT_EQ(client.ReadQuiet(100), "");
    }
}

TEST_F(ClientSessionsEndToEnd, MalformedPacketsCloseTheConnectionWithoutReply)
{
    // The explicit lengths are needed because the literals hold NUL bytes, at which a plain C
    // string would end. The last packet is valid as far as it goes, so there the service has to
    // give up waiting for the header within the limit of WaitClosed.
    const struct {
        const char* Name;
        std::string Sent;
    } cases[] = {
        {"version 3", std::string("\x5C\x03\x00\x00", 4) + std::string(12, '\0')},
        {"foreign marker", std::string("\x41\x02\x00\x00", 4)},
        {"no header after the preamble", std::string("\x5C\x02\x00\x00", 4)},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.Name);
        // Each case needs its own client, since the connection does not survive the packet.
        TcpClient client;
        ASSERT_TRUE(client.Connected());
        SwitchToBinary(client);
        client.Send(expected.Sent);
        EXPECT_TRUE(client.WaitClosed());
    }
}

// ---- with a device connection ----

constexpr char kDevice[] = "eth:tcp:127.0.0.9:23";

// CONNECT in a binary session; the connection's id.
TervoId ConnectBinary(TcpClient& client, TervoId sessionId)
{
    const DataHeader connect = Header(CMD_CONNECT, TYPE_DEVICE, 'B', 10);
    client.Send(Request(connect, kDevice));
    const std::string connected = WithNul(std::string("Connected to ") + kDevice + "\r\n");
    EXPECT_EQ(client.Read(kPacketHeaderSize + connected.size()),
              Packet(PKT_DATA, 0, &connect, connected));
    const DataHeader infoId = Header(CMD_INFO, TYPE_ID, 'B', 11);
    client.Send(Request(infoId));
    // The header first, then as many bytes as it announces: the record's own bytes may hold
    // any marker one could wait for.
    std::string answer = client.Read(kPacketHeaderSize);
    DataHeader answered{};
    // The header is decoded only if it came in full, and the length is used only if decoding
    // worked, so a short answer falls through to the checks below.
    if (answer.size() == kPacketHeaderSize &&
        ReadDataHeader(reinterpret_cast<const std::uint8_t*>(answer.data()) + kPreambleSize,
                       kDataHeaderSize, answered))
        answer += client.Read(answered.DataSize);
    ClientInfoFields fields;
    // The size is tested first, so the length passed to the decoder is positive. EXPECT is used
    // because ASSERT cannot leave a function that returns a value.
    EXPECT_TRUE(
        answer.size() > kPacketHeaderSize &&
        DecodeClientInfo(reinterpret_cast<const std::uint8_t*>(answer.data()) + kPacketHeaderSize,
                         static_cast<int>(answer.size() - kPacketHeaderSize), fields));
    // The id in the record must be the one the text answer to ID showed for the same session.
    EXPECT_EQ(fields.Id, sessionId);
    EXPECT_EQ(std::string(fields.Connection), kDevice);
    return fields.ConnectionId;
}

TEST_F(ClientSessionsEndToEnd, LongRepliesAreSplitAndMismatchedRepliesRefused)
{
    TcpClient client;
    ASSERT_TRUE(client.Connected());
    const TervoId id = SessionId(client);
    SwitchToBinary(client);
    const TervoId connectionId = ConnectBinary(client, id);
    EXPECT_GE(connectionId, ID_DEVICE_FIRST);

    // A packet with fewer than 5120 data bytes ends a reply. 12000 bytes therefore make 5120, 5120
    // and 1760, while exactly 5120 need an empty packet behind them and an empty reply is one
    // empty packet.
    const struct {
        std::size_t Size;
        std::vector<std::size_t> Pieces;
    } cases[] = {
        {0, {0}}, {100, {100}}, {5120, {5120, 0}}, {5121, {5120, 1}}, {12000, {5120, 5120, 1760}},
    };
    // Raised before use, so the cases run as 21 to 25, apart from the ids 10 and 11 in
    // ConnectBinary and 40 to 42 below.
    std::uint8_t sequence = 20;
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.Size);
        const DataHeader data = Header(CMD_DATA, TYPE_NONE, 'B', ++sequence);
        client.Send(Request(data, kSizeRequest + std::to_string(expected.Size)));
        const std::string reply = Pattern(expected.Size);
        std::string packets;
        std::size_t at = 0;
        // Every piece repeats the request's header. The packets are joined and compared as one
        // string, which checks sizes, order and content together.
        for (std::size_t piece : expected.Pieces) {
            packets += Packet(PKT_DATA, 0, &data, reply.substr(at, piece));
            at += piece;
        }
        EXPECT_EQ(client.Read(packets.size()), packets);
        EXPECT_EQ(client.ReadQuiet(100), "");
    }

    // A reply whose sequence id is not the request's is refused.
    const DataHeader wrong = Header(CMD_DATA, TYPE_NONE, 'B', 40);
    // The refusal carries the header of the reply, id 41, not that of the request; its text names
    // both.
    DataHeader replied = wrong;
    replied.Id = 41;
    client.Send(Request(wrong, kWrongIdRequest));
    const std::string refusal =
        Packet(PKT_DATA, ERR_SERVER_FAILURE, &replied, WithNul("Reply Id mismatch 41 vs 40\r\n"));
    EXPECT_EQ(client.Read(refusal.size()), refusal);

    // The session goes on with the next request.
    const DataHeader next = Header(CMD_DATA, TYPE_NONE, 'B', 42);
    // Works only if the refusal also ended the wait for the reply, since a session that waits does
    // not read requests.
    client.Send(Request(next, "TP\r"));
    const std::string echo = Packet(PKT_DATA, 0, &next, "echo:TP\r");
    EXPECT_EQ(client.Read(echo.size()), echo);
}

// The next bytes from the service are exactly these, and nothing follows them.
void ExpectNext(TcpClient& client, const std::string& expected)
{
    // With an empty expectation this checks that the service stays silent for the 100 ms of
    // ReadExactly.
    EXPECT_EQ(client.ReadExactly(expected), expected);
}

TEST_F(ClientSessionsEndToEnd, PassThroughAndBack)
{
    TcpClient client;
    ASSERT_TRUE(client.Connected());
    const TervoId id = SessionId(client);
    client.Send(std::string("connect ") + kDevice + "\r");
    const std::string connected = std::string("Connected to ") + kDevice + "\r\n" + kPrompt;
    // Only the presence of the text is checked here, as ReadUntil may also return bytes that came
    // before it.
    EXPECT_NE(client.ReadUntil(connected).find(connected), std::string::npos);

    client.Send("TEXT\r");
    ExpectNext(client, "Switched to Text Mode... Type \"+++\" to switch to Server Mode\r\n");
    // Typed bytes reach the device as they are; its output comes back raw.
    client.Send("TP\r");
    ExpectNext(client, "echo:TP\r");
    // One plus between other characters is no start of an escape at the end of the read, so the
    // text goes out whole and comes back as a single echo.
    client.Send("a+b");
    ExpectNext(client, "echo:a+b");

    // Two trailing pluses may be the start of the escape, so they are held back and the device has
    // nothing to echo.
    client.Send("++");
    ExpectNext(client, "");
    client.Send("+");
    // Then the device's answer to the empty request that ends its unbuffered mode.
    ExpectNext(client,
               "\r\nESC key detected... discard input buffer and switch to Server Mode. \r\n"
               "Hit Enter to continue...\r\necho:");
    // The notice is not followed by a prompt; the empty line brings it, and shows that SERVER mode
    // reads lines again.
    client.Send("\r");
    ExpectNext(client, kPrompt);

    // The device connection ends while the session passes bytes through: the session comes
    // back to SERVER mode, detaches, and takes commands again.
    client.Send("TEXT\r");
    ExpectNext(client, "Switched to Text Mode... Type \"+++\" to switch to Server Mode\r\n");
    RequesterInfo target;
    // The event is addressed to a requester, so the session's own requester data is fetched by id
    // from the registry.
    Globals()->ClientRegistry().UseClient(
        id, [&target](CClient& session) { session.GetRequesterInfo(target); });
    Globals()->ClientRegistry().SendClientEvent(target, ID_DEVICE_FIRST, EVT_DEVICE_DISCONNECTED,
                                                nullptr, 0, 0);
    const std::string said = client.ReadUntil("Disconnected with info[Success(0)]\r\n" + kPrompt);
    // rfind with position 0 is a test for a prefix: the notice has to come first, with the prompt
    // directly behind it and no line break between.
    EXPECT_EQ(said.rfind("Disconnect from controller event received" + kPrompt, 0), 0u) << said;
    EXPECT_NE(said.find("Disconnected with info[Success(0)]\r\n" + kPrompt), std::string::npos)
        << said;
    // The empty device name shows that the session really detached and did not just change its
    // mode.
    client.Send("id\r");
    ExpectNext(client, Label(id, client) + " -> InvalidID:Dev[]\r\n" + kPrompt);
}

std::string TerminalLines(std::string text)
{
    // Erasing the CR moves the LF to the same position, so the search can go on from there:
    // "a\r\nb" becomes "a\nb". A CR without an LF stays.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// A person's session through socat, lines ended as a terminal sends them.
TEST_F(ClientSessionsEndToEnd, ScriptedTerminalSession)
{
    // The pauses keep the commands apart and the input open while answers arrive. "lisst" is
    // misspelt on purpose, to get the unknown word answer. Error output is merged in, so a
    // complaint from socat would spoil the comparison.
    const std::string script =
        "(printf 'help\\n'; sleep 0.4; printf 'lisst\\n'; sleep 0.4; printf 'ID\\n'; sleep 0.4;"
        " printf 'kill\\n'; sleep 1) | socat -t 2 - TCP:127.0.0.1:8000,crlf 2>&1";
    FILE* pipe = popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string transcript;
    char chunk[4096];
    while (std::size_t got = fread(chunk, 1, sizeof chunk, pipe))
        transcript.append(chunk, got);
    // The status is that of the last command in the pipeline, so it tells whether socat ended
    // normally.
    EXPECT_EQ(pclose(pipe), 0);

    const std::size_t idAt = transcript.find("IoClient:Client[");
    ASSERT_NE(idAt, std::string::npos) << transcript;
    const std::size_t labelEnd = transcript.find("] -> ", idAt);
    ASSERT_NE(labelEnd, std::string::npos) << transcript;
    // Neither the session id nor the port socat used is known here, so the label is cut from the
    // transcript, closing bracket included, and reused in the expected text.
    const std::string label = transcript.substr(idAt, labelEnd + 1 - idAt);
    // socat's crlf turns the service's line ends back into the terminal's.
    EXPECT_EQ(transcript, TerminalLines(std::string(kServerMenu) + kPrompt + kUnknownWord + label +
                                        " -> InvalidID:Dev[]\r\n" + kPrompt + "Disconnecting " +
                                        label + "\r\n"));
}

}  // namespace
