// The suite's client end to end: the real service in this process, the simulated controller on
// 127.0.0.2, each case in a private network namespace (the service's ports are fixed).

#include "support/service/ServiceFixture.h"
#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "support/suite/CoreApplicationFixture.h"

namespace {

using namespace tervo;

// Drives a CTervoClient through the service to the simulated controller and checks both the direct
// replies and the signals that come later. The fixture builds the client and connects its signals
// to handlers that collect events, text, interrupt codes and a record count. A test connects and
// opens the device first, acts on the controller or the client, then processes events until the
// collected data shows the expected result.
const QString kServiceHost = QStringLiteral("127.0.0.1");
const QString kDevice = QString::fromLatin1(simservice::kTcpDevice);
constexpr int kWaitMs = 10000;
// Longer than the client's 3 s wait for the end of a reset.
constexpr std::uint32_t kLongRebootMs = 6000;

class ClientServiceTest : public simservice::EthernetServiceTest
{
protected:
    void SetUp() override
    {
        simservice::EthernetServiceTest::SetUp();
        // Without the base fixture's ethernet no client is built, so TearDown has to test the
        // pointer.
        if (!ethernet) return;
        client = std::make_unique<CTervoClient>();
        // The queued connection runs the handler from the event loop of the receiver's thread,
        // whichever thread emits. The collected lists therefore need no lock, but they only fill
        // while the test processes events.
        QObject::connect(
            client.get(), &CTervoClient::EventGeneric, &receiver,
            [this](TervoEvent event, TervoId sender, TervoError, QByteArray) {
                generic.push_back({event, sender});
            },
            Qt::QueuedConnection);
        // Text is appended, not replaced, so a message that comes in several pieces can still be
        // found as a whole.
        QObject::connect(client.get(), &CTervoClient::EventMessage, &receiver,
                         [this](TervoId, QString text) { messages += text; });
        QObject::connect(
            client.get(), &CTervoClient::EventInterrupt, &receiver,
            [this](TervoId, long status) { interrupts.push_back(status); }, Qt::QueuedConnection);
        QObject::connect(
            client.get(), &CTervoClient::EventDataRecord, &receiver,
            [this](TervoId, QByteArray) { ++records; }, Qt::QueuedConnection);
    }
    void TearDown() override
    {
        // The client is disconnected and destroyed before the base fixture is torn down.
        if (client) client->Disconnect();
        client.reset();
        simservice::EthernetServiceTest::TearDown();
    }

    // Leaves two ids set: id is nonzero once the service is connected, connectionId once the
    // device is open. The tests use the second as the sender of device events.
    void ConnectAndOpen()
    {
        QString reply;
        ASSERT_EQ(client->Connect(kServiceHost, CLIENT_TCP_PORT, reply), 0) << reply.toStdString();
        EXPECT_EQ(reply, QStringLiteral("Switched to Binary Mode"));
        ASSERT_NE(client->GetConnectionInfo().id, 0);
        ASSERT_EQ(client->OpenDevice(kDevice, reply), 0) << reply.toStdString();
        EXPECT_NE(client->GetConnectionInfo().connectionId, 0);
    }

    // Event and sender must match in the same entry. Nothing clears the list during a test, so
    // early events are still found at the end.
    bool SawEvent(TervoEvent event, TervoId sender) const
    {
        for (const auto& seen : generic)
            if (seen.first == event && seen.second == sender) return true;
        return false;
    }

    // Members are initialised in this order, so the application object is obtained before the
    // receiver and the client are created.
    QCoreApplication& application = testsupport::CoreApplication();
    QObject receiver;
    std::unique_ptr<CTervoClient> client;
    std::vector<std::pair<TervoEvent, TervoId>> generic;
    QString messages;
    std::vector<long> interrupts;
    int records = 0;
};

TEST_F(ClientServiceTest, CommandsMessagesInterruptsAndRecords)
{
    REQUIRE_PRIVATE_NETWORK();
    ConnectAndOpen();
    EXPECT_TRUE(client->IsConnected());
    QByteArray reply;
    ASSERT_EQ(client->SendCommand("WH\r", reply), 0);
    // The colon is the controller's prompt and ends an accepted command's reply.
    EXPECT_TRUE(reply.endsWith(':')) << reply.constData();
    DeviceInfo device;
    QString text;
    ASSERT_EQ(client->GetDeviceInfo(device, text, QString()), 0) << text.toStdString();
    EXPECT_EQ(device.address, QStringLiteral("127.0.0.2"));

    ASSERT_TRUE(controller.SendMessage("hello from the controller\r\n"));
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] { return messages.contains(QStringLiteral("hello")); }, kWaitMs));
    ASSERT_TRUE(controller.RaiseInterrupt(16));
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return !interrupts.empty(); }, kWaitMs));
    EXPECT_EQ(interrupts.front(), 16);

    // Two tools want records at different rates: the faster one is sent.
    client->RequestDataRecord(QStringLiteral("DR 25\r"), 25, 0);
    client->RequestDataRecord(QStringLiteral("DR 10\r"), 10, 0);
    // The requests above only register the wanted rates; this call brings them to the controller.
    // Of the periods 25 and 10 the smaller must be set.
    ASSERT_EQ(client->ApplyDataRecord(reply), 0) << reply.constData();
    EXPECT_EQ(controller.GetState().RecordPeriod, 10);
    // A second record shows that the controller keeps sending; more than two may have come by the
    // time of the check.
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return records >= 2; }, kWaitMs));
}

TEST_F(ClientServiceTest, ArrayReadAndRefusal)
{
    REQUIRE_PRIVATE_NETWORK();
    ConnectAndOpen();
    QStringList values;
    const TervoError result = client->ReadArray(QStringLiteral("NoSuchArray"), values, 0, 3);
    EXPECT_EQ(result, CTervoClient::kErrorControllerRefused) << ErrorText(result).toStdString();
    EXPECT_TRUE(values.isEmpty());
    QString text;
    // After the refusal the connection must still be usable for asking the controller about the
    // error.
    EXPECT_EQ(client->QueryErrorText(text), 0);
}

TEST_F(ClientServiceTest, ResetLongerThanTheWaitEndsTheConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    ConnectAndOpen();
    // The current behaviour is read, changed in one field and put back, so the other settings keep
    // their values.
    ctlsim::SimBehaviour rebooting = controller.GetBehaviour();
    rebooting.RebootMs = kLongRebootMs;
    controller.SetBehaviour(rebooting);

    quint8 replyMode = 0;
    QByteArray reply;
    // The id is kept before the reset, because the events are compared with it after the
    // connection has ended.
    const TervoId device = client->GetConnectionInfo().connectionId;
    EXPECT_GE(client->SendRaw(CMD_DATA, TYPE_NONE, IO_RESET, "RS\r", replyMode, reply, 4000, 10000),
              0);
    // The service gives up on the controller that stays away (or, had it said nothing, the
    // client would end the connection itself after its wait): either way the tools learn that
    // the connection has ended.
    ASSERT_TRUE(testsupport::ProcessEventsUntil(
        [&] {
            return SawEvent(EVT_DEVICE_DISCONNECTED, device) ||
                   SawEvent(EVT_DEVICE_DISCONNECTED, 0);
        },
        CTervoClient::kResetWaitMs + kWaitMs));
    ASSERT_FALSE(generic.empty());
    // This event comes before the disconnection and is still in the list, so it can be checked
    // afterwards.
    EXPECT_TRUE(SawEvent(EVT_RESETTING, device));
    EXPECT_FALSE(client->IsResetting());
    QByteArray during;
    // Once the connection has ended, a command must return an error code.
    EXPECT_NE(client->SendCommand("WH\r", during), 0);
}

}  // namespace
