// Every request of the client, as the service sees it, and what the client makes of the answer.

#include <QElapsedTimer>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "common/EventCodes.h"
#include "ClientTestFixture.h"

namespace {

using testsupport::FakeAnswer;
using testsupport::FakeRequest;
using testsupport::FakeTervoService;
using namespace tervo;

class CTervoClientRequestsTest : public ClientTestFixture
{};

// One row of the table below: a call on the client and what the first request of that call must
// carry. A payload with a zero byte is given with its length, since a QByteArray made from a plain
// literal would end at that byte.
struct HeaderCase {
    const char* Name;
    std::function<TervoError(CTervoClient&)> Call;
    quint8 Cmd;
    quint8 Type;
    quint8 IoMode;
    quint16 Wait;
    QByteArray Payload;
};

// All rows run on one connection, so a request is found by its position: the list of requests
// grows with each call, and the entry at the old length is the first one the call sent.
TEST_F(CTervoClientRequestsTest, EachRequestCarriesItsHeaderAndPayload)
{
    Connect();
    const HeaderCase cases[] = {
        {"SendCommand normal",
         [](CTervoClient& c) {
             QByteArray r;
             // The third argument picks the header's mode: 0 gives IO_NORMAL here, and 1 and 2
             // give IO_DELAY and IO_DELAY_CHECK in the next two rows. The fourth becomes Wait.
             return c.SendCommand("TP\r", r, 0, 500);
         },
         CMD_DATA, TYPE_NONE, IO_NORMAL, 500, "TP\r"},
        {"SendCommand delay",
         [](CTervoClient& c) {
             QByteArray r;
             return c.SendCommand("LS\r", r, 1, 700);
         },
         CMD_DATA, TYPE_NONE, IO_DELAY, 700, "LS\r"},
        {"SendCommand check",
         [](CTervoClient& c) {
             QByteArray r;
             return c.SendCommand("LA\r", r, 2, 500);
         },
         CMD_DATA, TYPE_NONE, IO_DELAY_CHECK, 500, "LA\r"},
        {"SendRaw",
         [](CTervoClient& c) {
             quint8 m;
             QByteArray r;
             return c.SendRaw(CMD_DATA, TYPE_NONE, IO_UNBUFFERED, "X", m, r, 100, 0);
         },
         CMD_DATA, TYPE_NONE, IO_UNBUFFERED, 100, "X"},
        {"OpenDevice",
         [](CTervoClient& c) {
             QString r;
             return c.OpenDevice(QStringLiteral("eth:tcp:127.0.0.2:23"), r);
         },
         CMD_CONNECT, TYPE_DEVICE, IO_NORMAL, 500, "eth:tcp:127.0.0.2:23"},
        {"SearchDevices", [](CTervoClient& c) { return c.SearchDevices(); }, CMD_LIST, TYPE_DEVICE,
         IO_NORMAL, 500, ""},
        {"GetNetInterfaces",
         [](CTervoClient& c) {
             QString t;
             return c.GetNetInterfaces(t);
         },
         CMD_LIST, TYPE_NIC, IO_NORMAL, 500, ""},
        {"SetBootp on", [](CTervoClient& c) { return c.SetBootp(true); }, CMD_CONFIG, TYPE_BOOTP,
         IO_NORMAL, 500, QByteArray(1, '\1')},
        {"SetBootp off", [](CTervoClient& c) { return c.SetBootp(false); }, CMD_CONFIG, TYPE_BOOTP,
         IO_NORMAL, 500, QByteArray(1, '\0')},
        {"AssignIp",
         [](CTervoClient& c) {
             QString r;
             // Both strings travel with their zero byte: 6 bytes for mac:1 and 9 for the address
             // make the length of 15. The expected literal is written in two parts because \0
             // directly followed by 10 would be read as the single octal escape \010.
             return c.AssignIp(QStringLiteral("mac:1"), QStringLiteral("10.0.0.9"), r);
         },
         CMD_CONFIG, TYPE_IP, IO_NORMAL, 500,
         QByteArray("mac:1\0"
                    "10.0.0.9\0",
                    15)},
        {"GetDeviceInfo",
         [](CTervoClient& c) {
             DeviceInfo d;
             QString r;
             // The call's own result is dropped and 0 returned, so this row checks the request and
             // nothing else.
             c.GetDeviceInfo(d, r, QStringLiteral("pci:1"));
             return TervoError(0);
         },
         CMD_INFO, TYPE_DEVICE, IO_NORMAL, 500, "pci:1"},
        {"QueryErrorText",
         [](CTervoClient& c) {
             QString t;
             return c.QueryErrorText(t);
         },
         CMD_DATA, TYPE_NONE, IO_NORMAL, 500, "TC 1\r"},
        {"UploadProgram",
         [](CTervoClient& c) {
             QByteArray p;
             return c.UploadProgram(p, 500);
         },
         CMD_DATA, TYPE_NONE, IO_DELAY, 500, "UL\r"},
        {"ReadArray",
         [](CTervoClient& c) {
             QStringList v;
             return c.ReadArray(QStringLiteral("A"), v, 0, 9, 500);
         },
         CMD_DATA, TYPE_NONE, IO_DELAY, 500, "QU A[],0,9,1\r"},
        {"ReadArray to the end",
         [](CTervoClient& c) {
             QStringList v;
             // A last index below the first asks for the rest of the array: 5 and 4 leave the last
             // field blank, as in "5,,1".
             return c.ReadArray(QStringLiteral("A"), v, 5, 4, 500);
         },
         CMD_DATA, TYPE_NONE, IO_DELAY, 500, "QU A[],5,,1\r"},
    };
    std::size_t seen = service.Requests().size();
    for (const HeaderCase& entry : cases) {
        EXPECT_GE(entry.Call(client), 0) << entry.Name;
        const std::vector<FakeRequest> requests = service.Requests();
        ASSERT_GT(requests.size(), seen) << entry.Name;
        const FakeRequest& request = requests[seen];
        EXPECT_EQ(request.Header.Cmd, entry.Cmd) << entry.Name;
        EXPECT_EQ(request.Header.Type, entry.Type) << entry.Name;
        EXPECT_EQ(request.Header.IoMode, entry.IoMode) << entry.Name;
        EXPECT_EQ(request.Header.Wait, entry.Wait) << entry.Name;
        EXPECT_EQ(request.Data.toHex(), entry.Payload.toHex()) << entry.Name;
        // Skips whatever else the call sent, such as a follow-up request, so that the next row
        // starts at its own first request.
        seen = requests.size();
    }
}

// A refused open must not leave the client with a stale idea of its connection: what counts
// afterwards is what the service reports in its CMD_INFO answer.
TEST_F(CTervoClientRequestsTest, OpenDeviceRefreshesTheConnectionInfoEvenWhenItFails)
{
    service.SetHandler([](const FakeRequest& request) {
        if (request.Header.Cmd == CMD_CONNECT)
            return FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, ERR_NOT_FOUND, QByteArray(" no such device \0x", 18)));
        if (request.Header.Cmd == CMD_INFO)
            return FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, 0,
                FakeTervoService::ClientInfoPayload(2001, 1005, "eth:tcp:127.0.0.9:23")));
        return FakeTervoService::DefaultAnswer(request);
    });
    Connect();
    QString reply;
    EXPECT_EQ(client.OpenDevice(QStringLiteral("eth:tcp:127.0.0.2:23"), reply), ERR_NOT_FOUND);
    // The refusal carried 18 bytes: a leading blank, the text, another blank, a zero byte and an
    // x. The text ends at the zero byte and loses the blanks around it.
    EXPECT_EQ(reply, QStringLiteral("no such device"));
    EXPECT_EQ(client.GetConnectionInfo().connectionId, 1005);
    EXPECT_EQ(client.GetConnectionInfo().connection, QStringLiteral("eth:tcp:127.0.0.9:23"));
}

TEST_F(CTervoClientRequestsTest, UploadAndArrayReplies)
{
    service.SetHandler([](const FakeRequest& request) {
        // The program comes in two packets. MORE_DATA as the result of the first says that the
        // reply goes on; the result 0 of the second ends it.
        if (request.Data == "UL\r")
            return FakeAnswer()
                .Then(
                    FakeTervoService::ReplyPacket(request.Header, MORE_DATA, "#A\r\nPR \"x\"\r\n"))
                .Then(FakeTervoService::ReplyPacket(request.Header, 0, "EN\r\n\x1a:"));
        if (request.Data.startsWith("QU "))
            return FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, " 1.0000, 2.0000,\r\n:"));
        return FakeTervoService::DefaultAnswer(request);
    });
    Connect();
    QByteArray program;
    ASSERT_EQ(client.UploadProgram(program, 500), 0);
    // Line ends become a single \n, and the \x1a and the prompt colon that close the listing are
    // not part of the program.
    EXPECT_EQ(program, QByteArrayLiteral("#A\nPR \"x\"\nEN\n"));
    QStringList values;
    ASSERT_EQ(client.ReadArray(QStringLiteral("Pos_1"), values, 0, -1, 500), 0);
    // The comma after the last number must not give a third, empty value, and the blank before
    // each number is trimmed.
    EXPECT_EQ(values, (QStringList{QStringLiteral("1.0000"), QStringLiteral("2.0000")}));
}

TEST_F(CTervoClientRequestsTest, LongArrayReadsReportProgressInElements)
{
    QByteArray values;
    for (int index = 0; index < 250; ++index)
        values += QByteArray::number(index) + ',';
    service.SetHandler([&](const FakeRequest& request) {
        if (!request.Data.startsWith("QU ")) return FakeTervoService::DefaultAnswer(request);
        FakeAnswer answer;
        // The 250 numbers with their commas take 890 bytes, sent as pieces of 400, 400 and 90. The
        // cuts ignore the commas: the first falls inside 127, leaving "12" at the end of one piece
        // and "7," at the start of the next. Values can therefore be split off correctly only from
        // joined text.
        for (int from = 0; from < values.size(); from += 400)
            answer.Then(
                FakeTervoService::ReplyPacket(request.Header, MORE_DATA, values.mid(from, 400)),
                10);
        answer.Then(FakeTervoService::ReplyPacket(request.Header, 0, "\r\n:"), 10);
        return answer;
    });
    Connect();
    std::vector<int> progress;
    QObject::connect(&client, &CTervoClient::FireDataReceived,
                     [&](int count) { progress.push_back(count); });
    QStringList read;
    ASSERT_EQ(client.ReadArray(QStringLiteral("A"), read, 0, 249, 500), 0);
    EXPECT_EQ(read.size(), 250);
    EXPECT_EQ(read.last(), QStringLiteral("249"));
    // Counted in elements, and only every hundred or so, so a long read does not flood the GUI.
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.size(), 3u);
    // A count in bytes would give itself away here, because the text is 890 bytes long for 250
    // elements.
    for (int count : progress)
        EXPECT_LE(count, 250);
}

// The service reports result 0 for these replies, so the refusal shows in the reply text alone.
// The client then asks for the reason with "TC 1" and hands it out in place of the program.
TEST_F(CTervoClientRequestsTest, ARefusalIsAFailureWithTheControllersText)
{
    service.SetHandler([](const FakeRequest& request) {
        // Has to come before the CMD_DATA test below: the question for the error text is a
        // CMD_DATA request too and would otherwise be answered with "?" itself.
        if (request.Data == "TC 1\r")
            return FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, 0, "1 Unrecognized command\r\n:"));
        if (request.Header.Cmd == CMD_DATA)
            return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, 0, "?"));
        return FakeTervoService::DefaultAnswer(request);
    });
    Connect();
    QByteArray program;
    EXPECT_EQ(client.UploadProgram(program, 500), CTervoClient::kErrorControllerRefused);
    EXPECT_EQ(program, QByteArrayLiteral("1 Unrecognized command"));
    // Starts filled, to show that a refused read empties the list instead of leaving old values.
    QStringList values{QStringLiteral("old")};
    EXPECT_EQ(client.ReadArray(QStringLiteral("A"), values, 0, 9, 500),
              CTervoClient::kErrorControllerRefused);
    EXPECT_TRUE(values.isEmpty());
    const std::vector<FakeRequest> requests = RequestsAfterConnect();
    // Two requests per refused call: the upload at 0 and the array read at 2, each followed by its
    // "TC 1" at 1 and 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].Data, QByteArrayLiteral("TC 1\r"));
    EXPECT_EQ(requests[3].Data, QByteArrayLiteral("TC 1\r"));
}

// A listing may well contain a question mark, even as the last character of its last line. A reply
// is a refusal when nothing but "?" remains once blanks, line end and prompt are taken off, so "
// ?\r\n:" is one and "SP ?\r\n\x1a:" is not.
TEST_F(CTervoClientRequestsTest, OnlyALoneQuestionMarkIsARefusal)
{
    struct Case {
        const char* Name;
        QByteArray Reply;  // the answer to "UL"
        TervoError Result;
        QByteArray Program;  // on success
    };
    const Case cases[] = {
        {"last line ends in '?'", "#A\r\nSP ?\r\n\x1a:", 0, "#A\nSP ?\n"},
        {"one line that ends in '?'", "SP ?\r\n\x1a:", 0, "SP ?\n"},
        {"a '?' in the text", "MG \"?\"\r\nEN\r\n\x1a:", 0, "MG \"?\"\nEN\n"},
        {"bare '?'", "?", CTervoClient::kErrorControllerRefused, ""},
        {"'?' with line end and prompt", " ?\r\n:", CTervoClient::kErrorControllerRefused, ""},
    };
    // Upload and array read get `reply`; the controller's error text is at hand.
    const auto answerWith = [this](const QByteArray& reply) {
        // The reply is captured by value because the service keeps the handler after answerWith
        // has returned.
        service.SetHandler([reply](const FakeRequest& request) {
            if (request.Data == "TC 1\r")
                return FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0, "1 Unrecognized command\r\n:"));
            if (request.Data == "UL\r" || request.Data.startsWith("QU "))
                return FakeAnswer().Then(FakeTervoService::ReplyPacket(request.Header, 0, reply));
            return FakeTervoService::DefaultAnswer(request);
        });
    };
    Connect();
    for (const Case& entry : cases) {
        answerWith(entry.Reply);
        QByteArray program;
        EXPECT_EQ(client.UploadProgram(program, 500), entry.Result) << entry.Name;
        // After a refusal the program holds the controller's error text, so it is compared with
        // the row on success only.
        if (entry.Result == 0) {
            EXPECT_EQ(program, entry.Program) << entry.Name;
        }
    }
    // An array read takes the same rule.
    for (const char* refusal : {"?", " ?\r\n:"}) {
        answerWith(refusal);
        QStringList values;
        EXPECT_EQ(client.ReadArray(QStringLiteral("A"), values, 0, 1, 500),
                  CTervoClient::kErrorControllerRefused)
            << refusal;
    }
}

TEST_F(CTervoClientRequestsTest, LocalRefusalsSendNothing)
{
    Connect();
    QStringList values;
    // The name goes into a controller command, so it is checked before anything is sent: "A;RS"
    // would otherwise end the array read and add a statement of its own. \xc4 is a letter in
    // Latin-1 but not one a name may use.
    for (const char* name : {"A;RS", "", "A B", "A[0]", "\xc4"})
        EXPECT_EQ(client.ReadArray(QString::fromLatin1(name), values, 0, 9, 500),
                  ERR_INVALID_ARGUMENT)
            << name;
    // Made of valid letters throughout, so the length of 40 is what gets it refused.
    EXPECT_EQ(client.ReadArray(QString(40, QLatin1Char('A')), values, 0, 9, 500),
              ERR_INVALID_ARGUMENT);
    QString reply;
    EXPECT_EQ(client.AssignIp(QStringLiteral("mac:1"), QString(), reply), ERR_INVALID_ARGUMENT);
    EXPECT_EQ(client.AssignIp(QString(), QStringLiteral("10.0.0.1"), reply), ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(RequestsAfterConnect().empty());
}

// The refusal is made in the client from its own state. The record is applied once beforehand,
// which shows that the same call worked until the event came.
TEST_F(CTervoClientRequestsTest, WhileResettingRequestsAreRefusedWithNothingSent)
{
    Connect();
    client.RequestDataRecord(QStringLiteral("DR 8\r"), 8, 0);
    QByteArray reply;
    ASSERT_EQ(client.ApplyDataRecord(reply, 0, 500), 0);
    // Taken after the successful ApplyDataRecord, so that its request does not count against the
    // refused calls.
    const std::size_t before = service.Requests().size();
    service.SendEvent(EVT_RESETTING, 1001, 0, QByteArray());
    // The event is delivered through the event loop, so the loop has to run before the client can
    // know of it.
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return client.IsResetting(); }, kWaitMs));

    quint8 mode = 0;
    QStringList values;
    DeviceInfo device;
    QString text;
    EXPECT_EQ(client.SendCommand("TP\r", reply), ERR_DEVICE_RESETTING);
    // Even a request in reset mode is turned away while a reset is under way.
    EXPECT_EQ(client.SendRaw(CMD_DATA, TYPE_NONE, IO_RESET, "RS\r", mode, reply, 4000, 10000),
              ERR_DEVICE_RESETTING);
    EXPECT_EQ(client.UploadProgram(reply), ERR_DEVICE_RESETTING);
    EXPECT_EQ(client.ReadArray(QStringLiteral("A"), values, 0, 1), ERR_DEVICE_RESETTING);
    EXPECT_EQ(client.GetDeviceInfo(device, text, QString()), ERR_DEVICE_RESETTING);
    EXPECT_EQ(client.QueryErrorText(text), ERR_DEVICE_RESETTING);
    EXPECT_EQ(client.ApplyDataRecord(reply), ERR_DEVICE_RESETTING);
    EXPECT_EQ(service.Requests().size(), before);
}

// A rate that is already applied is not sent again, so the second ApplyDataRecord returns 0
// without a request. After a reset the controller has to be told anew: the IO_RESET request makes
// the client forget the applied rate, and the next call sends "DR 8" once more.
TEST_F(CTervoClientRequestsTest, ResetModesClearTheAppliedRateSoTheSubscriptionIsSentAgain)
{
    Connect();
    client.RequestDataRecord(QStringLiteral("DR 8\r"), 8, 0);
    QByteArray reply;
    quint8 mode = 0;
    ASSERT_EQ(client.ApplyDataRecord(reply, 0, 500), 0);
    ASSERT_EQ(client.ApplyDataRecord(reply, 0, 500), 0);
    ASSERT_EQ(client.SendRaw(CMD_DATA, TYPE_NONE, IO_RESET, "RS\r", mode, reply, 4000, 10000), 0);
    ASSERT_EQ(client.ApplyDataRecord(reply, 0, 500), 0);
    std::vector<QByteArray> sent;
    for (const FakeRequest& request : RequestsAfterConnect())
        sent.push_back(request.Data);
    EXPECT_EQ(sent, (std::vector<QByteArray>{"DR 8\r", "RS\r", "DR 8\r"}));
}

// Six attempts have five pauses between them, so with 40 ms each the call takes at least 200 ms.
// The factor 5 is written out below and has to follow kBusyAttempts if that changes.
TEST_F(CTervoClientRequestsTest, BusyDeviceIsTriedSixTimesWithAPauseBetween)
{
    constexpr int kRetryDelayMs = 40;
    CTervoClient::SetBusyRetryDelayForTesting(kRetryDelayMs);
    service.SetHandler([](const FakeRequest& request) {
        // Being busy is limited to CMD_DATA, so that connecting still gets its usual answers.
        if (request.Header.Cmd == CMD_DATA)
            return FakeAnswer().Then(
                FakeTervoService::ReplyPacket(request.Header, ERR_IO_LOCKED, QByteArray()));
        return FakeTervoService::DefaultAnswer(request);
    });
    Connect();
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    EXPECT_EQ(client.SendCommand("TP\r", reply), ERR_IO_LOCKED);
    EXPECT_GE(timer.elapsed(), 5 * kRetryDelayMs);
    EXPECT_EQ(RequestsAfterConnect().size(), std::size_t(CTervoClient::kBusyAttempts));
}

TEST_F(CTervoClientRequestsTest, ConnectionStateFollowsTheService)
{
    EXPECT_FALSE(client.IsConnected());
    Connect();
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetConnectionInfo().id, FakeTervoService::kDefaultClientId);
    service.CloseConnection();
    // The client learns of the closed socket while events are processed; asked straight after
    // CloseConnection() it could still say connected.
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return !client.IsConnected(); }, kWaitMs));
    QByteArray reply;
    EXPECT_EQ(client.SendCommand("TP\r", reply), ERR_SERVER_CLOSED);
    client.Disconnect();
    EXPECT_EQ(client.GetConnectionInfo().id, 0);
    EXPECT_FALSE(client.IsConnected());

    // A page reconnects with the same client: channel, registration and events come back.
    QString text;
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), text), 0);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.SendCommand("TP\r", reply), 0);
    // One registration for each of the two connects. The second may reach the service after
    // Connect() has returned, hence the wait.
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return service.Registrations().size() == 2; },
                                                kWaitMs));
}

}  // namespace
