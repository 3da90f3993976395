// The event side of the client against the fake service: registration, what becomes which
// signal, the message flush, the reset handling, and datagrams that must be dropped.

#include <QElapsedTimer>

#include <algorithm>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "ClientTestFixture.h"

namespace {

using testsupport::FakeRequest;
using testsupport::FakeTervoService;
using namespace tervo;

constexpr TervoId kDevice = 1001;
constexpr TervoId kOtherDevice = 1002;

struct GenericEvent {
    TervoEvent Event;
    TervoId Sender;
    TervoError Error;
    QByteArray Data;
};

struct Message {
    TervoId Sender;
    QString Text;
    // AtMs is the time at which the recorder received the piece, in milliseconds since the
    // recorder was built. Tests compare these times to tell flushes apart.
    qint64 AtMs;
};

// Collects the client's signals in the test's thread, in arrival order.
class EventRecorder : public QObject
{
public:
    explicit EventRecorder(CTervoClient& client)
    {
        timer.start();
        // With the recorder as context and a queued connection, the lambda runs in the recorder's
        // thread when its event loop turns. The vectors therefore need no lock, but they fill only
        // while a test processes events.
        connect(
            &client, &CTervoClient::EventGeneric, this,
            [this](TervoEvent e, TervoId s, TervoError r, QByteArray d) {
                generic.push_back({e, s, r, d});
            },
            Qt::QueuedConnection);
        // The default connection type is decided at each emit: a signal from another thread is
        // queued, one from the recorder's own thread calls the lambda at once.
        connect(&client, &CTervoClient::EventMessage, this, [this](TervoId s, QString t) {
            messages.push_back({s, t, timer.elapsed()});
        });
        connect(
            &client, &CTervoClient::EventInterrupt, this,
            [this](TervoId s, long v) {
                interrupts.push_back({s, v});
            },
            Qt::QueuedConnection);
        connect(
            &client, &CTervoClient::EventDataRecord, this,
            [this](TervoId s, QByteArray d) {
                records.push_back({s, d});
            },
            Qt::QueuedConnection);
    }

    QElapsedTimer timer;
    std::vector<GenericEvent> generic;
    std::vector<Message> messages;
    std::vector<std::pair<TervoId, long>> interrupts;
    std::vector<std::pair<TervoId, QByteArray>> records;
};

class CTervoClientEventsTest : public ClientTestFixture
{
protected:
    // Every test of this fixture starts with a connected client, whose registration the service
    // has already seen or is about to see.
    void SetUp() override
    {
        ClientTestFixture::SetUp();
        Connect();
    }

    // Joins the pieces of one sender in arrival order, since a long text is delivered over several
    // signals.
    QString MessageText(TervoId sender) const
    {
        QString text;
        for (const Message& message : recorder.messages)
            if (message.Sender == sender) text += message.Text;
        return text;
    }

    // Events are handled in order: once the marker has come through, so has everything before.
    void SendMarkerAndWait()
    {
        service.SendEvent(EVT_DEVICE_CONNECTED, 4242, 0, QByteArray());
        // Looks at the last generic event alone, so the marker has to be the last event a test
        // sends before calling this. The sender 4242 is used for nothing else here.
        ASSERT_TRUE(testsupport::ProcessEventsUntil(
            [&] { return !recorder.generic.empty() && recorder.generic.back().Sender == 4242; },
            kWaitMs));
    }

    // Built before SetUp connects the client, so signals raised while connecting are recorded too.
    EventRecorder recorder{client};
};

TEST_F(CTervoClientEventsTest, RegistersItsIdAsFourDigits)
{
    const std::vector<QByteArray> registrations = service.Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0], QByteArrayLiteral("2001"));
}

TEST_F(CTervoClientEventsTest, InterruptsRecordsAndGenericEvents)
{
    // Of the three interrupts one gets through: the zero value and the one with two bytes instead
    // of four are dropped, and 00000010 is read with the high byte first as 16.
    service.SendEvent(EVT_INTERRUPT, kDevice, 0, QByteArray::fromHex("00000000"));
    service.SendEvent(EVT_INTERRUPT, kDevice, 0, QByteArray::fromHex("00000010"));
    service.SendEvent(EVT_INTERRUPT, kDevice, 0, QByteArray::fromHex("0010"));
    service.SendEvent(EVT_DATA_RECORD, kDevice, 0, QByteArray::fromHex("8000070001020304"));
    // The changed port is not passed on as a generic event, while the assigned one is. Neither of
    // the two found-device events below, whose data is not a valid record, is passed on either.
    service.SendEvent(EVT_EVENT_PORT_CHANGED, 0, -100, QByteArray());
    service.SendEvent(EVT_EVENT_PORT_ASSIGNED, 0, 0, QByteArray());
    service.SendEvent(EVT_DEVICE_FOUND, 0, 0, QByteArray(451, '\x81'));
    service.SendEvent(EVT_DEVICE_FOUND, 0, 0, QByteArrayLiteral("not a record"));
    SendMarkerAndWait();

    ASSERT_EQ(recorder.interrupts.size(), 1u);
    EXPECT_EQ(recorder.interrupts[0], std::make_pair(kDevice, 16L));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].second, QByteArray::fromHex("8000070001020304"));
    // The assigned port and the marker.
    ASSERT_EQ(recorder.generic.size(), 2u);
    EXPECT_EQ(recorder.generic[0].Event, EVT_EVENT_PORT_ASSIGNED);
}

TEST_F(CTervoClientEventsTest, MalformedAndForeignDatagramsAreDropped)
{
    // Byte 7 of a datagram holds the length of its data. It has to agree with the bytes that
    // really follow, so both a larger and a smaller figure make the datagram invalid.
    QByteArray longer =
        FakeTervoService::EventDatagram(EVT_INTERRUPT, kDevice, 0, QByteArray::fromHex("00000010"));
    longer[7] = 20;  // says 20 data bytes, carries 4
    QByteArray shorter = FakeTervoService::EventDatagram(EVT_INTERRUPT, kDevice, 0,
                                                         QByteArray::fromHex("0000001000000010"));
    shorter[7] = 4;  // says 4, carries 8
    QByteArray badMarker = FakeTervoService::EventDatagram(EVT_RESETTING, kDevice, 0, QByteArray());
    badMarker[0] = '\x5c';
    service.SendDatagram(longer);
    service.SendDatagram(shorter);
    service.SendDatagram(badMarker);
    // Two bytes end before the length byte is reached, so the length must not be read without
    // checking the size first.
    service.SendDatagram(QByteArray::fromHex("c502"));
    // Right form, wrong sender port: anyone could send it.
    service.SendDatagram(FakeTervoService::EventDatagram(EVT_RESETTING, kDevice, 0, QByteArray()),
                         false);
    service.SendDatagram(
        FakeTervoService::EventDatagram(EVT_INTERRUPT, kDevice, 0, QByteArray::fromHex("00000001")),
        false);
    SendMarkerAndWait();
    EXPECT_TRUE(recorder.interrupts.empty());
    // The marker is the one event that came through. Had either of the reset notices been
    // accepted, it would be listed here and IsResetting would be true.
    EXPECT_EQ(recorder.generic.size(), 1u);
    EXPECT_FALSE(client.IsResetting());
}

TEST_F(CTervoClientEventsTest, MessagesComeOutInPiecesEveryFlush)
{
    // The text ends at the NUL, which leaves 450 characters. At 200 per flush they come out as
    // 200, 200 and 50.
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArray(450, 'a') + QByteArray("\0ignored", 8));
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return MessageText(kDevice).size() == 450; },
                                                kWaitMs));
    ASSERT_EQ(recorder.messages.size(), 3u);
    EXPECT_EQ(recorder.messages[0].Text.size(), 200);
    EXPECT_EQ(recorder.messages[1].Text.size(), 200);
    EXPECT_EQ(recorder.messages[2].Text.size(), 50);
    // One flush per piece: they cannot all come out at once.
    EXPECT_GE(recorder.messages[2].AtMs - recorder.messages[0].AtMs,
              CTervoEventThread::kFlushIntervalMs);
}

TEST_F(CTervoClientEventsTest, TwoSendersTheLaterOneFirstLatin1Text)
{
    // Both arrive before one flush.
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArrayLiteral("first"));
    // The byte e9 is é in Latin-1 and is not valid UTF-8 on its own, so decoding with the wrong
    // character set would show in the comparison.
    service.SendEvent(EVT_MESSAGE, kOtherDevice, 0, QByteArrayLiteral("caf\xe9"));
    ASSERT_TRUE(
        testsupport::ProcessEventsUntil([&] { return recorder.messages.size() >= 2; }, kWaitMs));
    // Equal arrival times are taken as the sign of a shared flush. The order of the senders is
    // defined only within one flush, so otherwise the test is skipped instead of failing.
    if (recorder.messages[0].AtMs != recorder.messages[1].AtMs) {
        GTEST_SKIP() << "the two datagrams fell into different flushes";
    }
    EXPECT_EQ(recorder.messages[0].Sender, kOtherDevice);
    EXPECT_EQ(recorder.messages[0].Text, QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(recorder.messages[1].Sender, kDevice);
}

TEST_F(CTervoClientEventsTest, MessageLimitsSetBufferAndPieceSize)
{
    // The limit is checked before a datagram is added, not after. The 1000 'a' are below 1024, so
    // the 'b' are taken whole and bring the buffer to 1100; the 'c' then find it over the limit
    // and are lost.
    client.SetMessageLimits(1, 300);  // 1024 characters per sender, 300 per flush
    // The first datagram fills the buffer beyond the limit; later ones are discarded until the
    // flush has brought it below.
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArray(1000, 'a'));
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArray(100, 'b'));
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArray(100, 'c'));
    SendMarkerAndWait();
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return MessageText(kDevice).size() >= 1100; },
                                                kWaitMs));
    // Waits a few flushes longer, so that 'c' characters that were kept by mistake would still
    // arrive and break the comparison.
    testsupport::ProcessEventsFor(3 * CTervoEventThread::kFlushIntervalMs);
    EXPECT_EQ(MessageText(kDevice),
              QString(1000, QLatin1Char('a')) + QString(100, QLatin1Char('b')));
    EXPECT_EQ(recorder.messages[0].Text.size(), 300);
}

TEST_F(CTervoClientEventsTest, MessageWithoutTextIsPassedOnAtTheNextFlush)
{
    // A message without text still produces a signal with an empty string, so a receiver learns
    // that the sender reported something.
    service.SendEvent(EVT_MESSAGE, kDevice, 0, QByteArray());
    // The text ends at its first NUL: none.
    service.SendEvent(EVT_MESSAGE, kOtherDevice, 0, QByteArray("\0after", 6));
    ASSERT_TRUE(
        testsupport::ProcessEventsUntil([&] { return recorder.messages.size() >= 2; }, kWaitMs));
    std::vector<TervoId> senders;
    for (const Message& message : recorder.messages) {
        senders.push_back(message.Sender);
        EXPECT_TRUE(message.Text.isEmpty()) << message.Text.toStdString();
    }
    // Sorted because the order depends on whether both messages fell into the same flush, which
    // does not matter here.
    std::sort(senders.begin(), senders.end());
    EXPECT_EQ(senders, (std::vector<TervoId>{kDevice, kOtherDevice}));
}

TEST_F(CTervoClientEventsTest, EachResetNoticeHasItsOwnWait)
{
    // Notices at 0, 2/3 and 4/3 of the wait (0 s, 2 s and 4 s of the real 3 s): the first
    // notice's wait runs out before the done notice, whatever came in between.
    constexpr int kResetWaitMs = 1500;
    // With 1500 ms the notices go out at about 0, 1000 and 2000 ms. The first wait ends at 1500
    // ms, between the second and the third notice. If the second notice restarted the wait, it
    // would last until 2500 ms and no disconnect would appear before the done notice.
    CTervoClient::SetResetWaitForTesting(kResetWaitMs);
    service.SendEvent(EVT_RESETTING, kDevice, 0, QByteArray());
    testsupport::ProcessEventsFor(kResetWaitMs * 2 / 3);
    service.SendEvent(EVT_MASTER_RESETTING, kDevice, 0, QByteArray());
    testsupport::ProcessEventsFor(kResetWaitMs * 2 / 3);
    service.SendEvent(EVT_MASTER_RESET_DONE, kDevice, 0, QByteArray());
    SendMarkerAndWait();
    std::vector<std::pair<TervoEvent, TervoId>> seen;
    for (const GenericEvent& event : recorder.generic)
        seen.emplace_back(event.Event, event.Sender);
    // The disconnect has sender 0 because the client raises it itself when the wait runs out. The
    // done notice that follows is still passed on and ends the resetting state.
    const std::vector<std::pair<TervoEvent, TervoId>> expected{{EVT_RESETTING, kDevice},
                                                               {EVT_MASTER_RESETTING, kDevice},
                                                               {EVT_DEVICE_DISCONNECTED, 0},
                                                               {EVT_MASTER_RESET_DONE, kDevice},
                                                               {EVT_DEVICE_CONNECTED, 4242}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(client.IsResetting());
}

TEST_F(CTervoClientEventsTest, ResetDoneResendsTheSubscriptionAndNoEndIsSynthesised)
{
    // RequestDataRecord sets up the subscription and ApplyDataRecord sends it. The command has to
    // be remembered by the client, because the test does not give it again after the reset.
    client.RequestDataRecord(QStringLiteral("DR 8\r"), 8, 0);
    QByteArray reply;
    ASSERT_EQ(client.ApplyDataRecord(reply, 0, 500), 0);
    // Two requests have to be in before the reset begins, so that a third one can only be the
    // repeated subscription.
    ASSERT_TRUE(service.WaitForRequests(2, kWaitMs));

    service.SendEvent(EVT_RESETTING, kDevice, 0, QByteArray());
    service.SendEvent(EVT_RESET_DONE, kDevice, 0, QByteArray());
    // The client sends it from its own thread, never from the event thread.
    ASSERT_TRUE(
        testsupport::ProcessEventsUntil([&] { return service.Requests().size() >= 3; }, kWaitMs))
        << "the subscription was not sent again";
    ASSERT_TRUE(
        testsupport::ProcessEventsUntil([&] { return recorder.generic.size() >= 2; }, kWaitMs));
    EXPECT_EQ(service.Requests().back().Data, QByteArrayLiteral("DR 8\r"));
    EXPECT_FALSE(client.IsResetting());
    // Waits beyond the full reset time, counted from after the done notice. A wait that was not
    // cancelled would have added a disconnect as a third event by then.
    testsupport::ProcessEventsFor(CTervoClient::kResetWaitMs + 300);
    ASSERT_EQ(recorder.generic.size(), 2u);
    EXPECT_EQ(recorder.generic[0].Event, EVT_RESETTING);
    EXPECT_EQ(recorder.generic[1].Event, EVT_RESET_DONE);
}

TEST_F(CTervoClientEventsTest, ResetWithoutDoneEndsTheConnectionAfterThreeSeconds)
{
    // Started before the notice is sent, so the measured time includes the delivery and cannot
    // come out shorter than the wait itself. The check below still allows 100 ms for timer
    // inaccuracy.
    QElapsedTimer timer;
    timer.start();
    service.SendEvent(EVT_RESETTING, kDevice, 0, QByteArray());
    ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return recorder.generic.size() >= 2; },
                                                CTervoClient::kResetWaitMs + kWaitMs));
    EXPECT_GE(timer.elapsed(), CTervoClient::kResetWaitMs - 100);
    EXPECT_EQ(recorder.generic[1].Event, EVT_DEVICE_DISCONNECTED);
    // Sender 0 and error 0 mark the end that the client reports itself, in contrast to the notice
    // from kDevice before it.
    EXPECT_EQ(recorder.generic[1].Sender, 0);
    EXPECT_EQ(recorder.generic[1].Error, 0);
    EXPECT_FALSE(client.IsResetting());
}

TEST(CTervoEventThread, StartRefusesWhatCannotBeRegistered)
{
    // This test has no fixture, so it sets up the application object itself before it creates the
    // thread.
    testsupport::CoreApplication();
    CTervoEventThread thread;
    // The address must be given in numeric form: a host name is refused like an empty string. In
    // the third call the address is fine and the id 0 is the reason. A refused Start must not
    // leave a thread running.
    EXPECT_FALSE(thread.Start(QStringLiteral("localhost"), 2001, true));
    EXPECT_FALSE(thread.Start(QString(), 2001, true));
    EXPECT_FALSE(thread.Start(QStringLiteral("127.0.0.1"), 0, true));
    EXPECT_FALSE(thread.isRunning());
}

}  // namespace
