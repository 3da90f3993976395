// A connection page against the real service (TervoTray) and the simulated controller on
// 127.0.0.2 (tervo-sim), in a private network namespace: the description it reads after the service's
// connect sequence, its status text, Abort by abort type, Reconnect, and a stopped service.

#include "shell/connection/WidgetTervoDashBoard.h"

#include "support/suite/endtoend/ServicePrograms.h"
#include "support/PrivateNetwork.h"
#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/FirmwareImage.h"
#include "common/TervoProtocol.h"
#include "settings/ToolSettings.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives a connection page and checks it from two sides: what the page reports, and the command
// text the simulator received, read from the programs' transcript. A fixture test starts simulator
// and service with Start, then usually calls ConnectAndWait, which returns once the page signals a
// new description; page state is examined only after that. Message boxes are answered and recorded
// by the ModalAnswerer, so tests can also prove that none appeared. The last test stands outside
// the fixture and starts no service.
constexpr int kDescriptionWaitMs = 20000;
constexpr int kFirmwareWaitMs = 60000;

class ConnectionPageNetnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        EnsureWidgetApplication();
        m_answerer = std::make_unique<ModalAnswerer>();
        m_page = std::make_unique<WidgetTervoDashBoard>();
        // The spy needs a live page, so it is made last in SetUp and dropped first in TearDown.
        m_described = std::make_unique<QSignalSpy>(m_page.get(),
                                                   &WidgetTervoDashBoard::FireDeviceInfoChanged);
    }
    void TearDown() override
    {
        // Reverse order of creation: the answerer outlives the page, so a box raised while the
        // page is destroyed would still be answered. The programs are fixture members and run
        // until after this.
        m_described.reset();
        m_page.reset();
        m_answerer.reset();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on and fails
    // at its own connect check.
    void Start(const QStringList& simSwitches = {})
    {
        ASSERT_TRUE(m_programs.StartSimulator(simSwitches));
        ASSERT_TRUE(m_programs.StartService());
    }
    bool ConnectAndWait()
    {
        // Signals from an earlier connection would satisfy the wait at once, so the spy is emptied
        // before connecting. The result is false if no description arrives within 20 s.
        m_described->clear();
        m_page->Connect(QLatin1String(ServicePrograms::kTcpDevice), true);
        return WaitWithEvents([&] { return m_described->size() > 0; }, kDescriptionWaitMs);
    }
    // Looks the button up by object name. An unknown name gives null, and the callers use the
    // result unchecked.
    QToolButton* Button(const char* name) const
    {
        return m_page->findChild<QToolButton*>(QLatin1String(name));
    }

    ProfileSandbox m_sandbox;
    ServicePrograms m_programs;
    std::unique_ptr<ModalAnswerer> m_answerer;  // made once the application exists
    std::unique_ptr<WidgetTervoDashBoard> m_page;
    std::unique_ptr<QSignalSpy> m_described;
};

TEST_F(ConnectionPageNetnsTest, AfterTheConnectSequenceThePageAsksForAxesRecordsAndLimits)
{
    Start();
    ASSERT_TRUE(ConnectAndWait());
    const QString received = m_programs.Transcript();
    // The transcript spells a carriage return as a backslash and an r, hence the doubled
    // backslash. Each search starts where the previous one matched, which proves the order: with
    // MG_BV found at 40, a QZ at 10 wouldn't count. A missing command gives -1 and fails the
    // comparison.
    const int axes = received.indexOf(QStringLiteral("MG_BV\\r"));
    ASSERT_GE(axes, 0) << received.toStdString();
    const int records = received.indexOf(QStringLiteral("QZ\\r"), axes);
    ASSERT_GE(records, 0);
    EXPECT_GE(received.indexOf(QStringLiteral("QP\\r"), records), 0);

    // The status names what the service reports of the device (a second client asks it).
    CTervoClient client;
    QString reply;
    ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), tervo::CLIENT_TCP_PORT, reply), 0);
    DeviceInfo device;
    ASSERT_GE(client.GetDeviceInfo(QLatin1String(ServicePrograms::kTcpDevice), device, reply), 0)
        << reply.toStdString();
    client.Disconnect();
    // Built from the service's own answer, so the test holds for whatever model text and serial
    // number it reports; only the address and the separators are fixed.
    EXPECT_EQ(m_page->GetConnectionStatus().status, device.modelName +
                                                        QStringLiteral(", 127.0.0.2, ") +
                                                        QString::number(device.serialNumber));
    EXPECT_EQ(m_page->GetControllerInfo().maxAxis, 4);  // the simulator's VXR7040
    EXPECT_EQ(m_page->GetControllerInfo().maxProgCol, 80);
    EXPECT_EQ(m_page->GetControllerInfo().maxProgLine, 2000);
    EXPECT_FALSE(Button("ToolConnect")->isEnabled());
    EXPECT_TRUE(m_answerer->Records().isEmpty());
}

TEST_F(ConnectionPageNetnsTest, AbortSendsTheCommandOfTheAbortType)
{
    Start();
    ASSERT_TRUE(ConnectAndWait());
    const struct {
        int type;
        // The trailing return keeps the cases apart: "AB\r" doesn't occur inside "AB;MO\r", so
        // counting one never counts the other.
        const char* command;
    } cases[] = {{1, "AB\\r"}, {2, "AB;MO\\r"}, {0, "ST\\r"}};
    for (const auto& testCase : cases) {
        // Saved while the page is already connected, so the page has to pick up the new type
        // without reconnecting.
        ToolSettings settings = LoadToolSettings(QString());
        settings.GeneralAbortType = testCase.type;
        SaveToolSettings(QString(), settings);
        // The transcript keeps growing, and a command may already be in it from the connect
        // sequence or an earlier case. Only a count above this one shows that the click sent it.
        const int before = m_programs.Transcript().count(QLatin1String(testCase.command));
        Button("ToolAbort")->click();
        EXPECT_TRUE(WaitWithEvents(
            [&] { return m_programs.Transcript().count(QLatin1String(testCase.command)) > before; },
            5000))
            << testCase.type;
    }
}

TEST_F(ConnectionPageNetnsTest, ReconnectResetsTheControllerAndTheDescriptionIsReadAgain)
{
    Start();
    ASSERT_TRUE(ConnectAndWait());
    const int queriesBefore = m_programs.Transcript().count(QStringLiteral("MG_BV\\r"));
    // ConnectAndWait would call Connect itself, so the spy is cleared by hand and the wait
    // repeated around the button.
    m_described->clear();
    Button("ToolReconnect")->click();
    ASSERT_TRUE(WaitWithEvents([&] { return m_described->size() > 0; }, kDescriptionWaitMs));
    // Exactly one more axis query: a description read twice would fail here.
    EXPECT_EQ(m_programs.Transcript().count(QStringLiteral("MG_BV\\r")), queriesBefore + 1);
    EXPECT_TRUE(m_page->GetClient()->IsConnected());
}

TEST_F(ConnectionPageNetnsTest, TheSimulatorsVariantsReachThePage)
{
    Start({QStringLiteral("--axis-count"), QStringLiteral("13"), QStringLiteral("--qp-extra-lines"),
           QStringLiteral("--program-limits"), QStringLiteral("300,60")});
    ASSERT_TRUE(ConnectAndWait());
    // The reported 13 axes come out as 8 on the page. The limits switch gives lines before
    // columns, so "300,60" means 300 lines of 60 columns.
    EXPECT_EQ(m_page->GetControllerInfo().maxAxis, 8);
    EXPECT_EQ(m_page->GetControllerInfo().maxProgCol, 60);
    EXPECT_EQ(m_page->GetControllerInfo().maxProgLine, 300);
}

TEST_F(ConnectionPageNetnsTest, ARemoteIoControllerWithOldFirmwareGetsItsMapVariant)
{
    Start({QStringLiteral("--model"), QStringLiteral("ZEB-Q400"), QStringLiteral("--revision"),
           QStringLiteral("1.0c"), QStringLiteral("--axis-count"), QStringLiteral("1"),
           QStringLiteral("--qz-third"), QStringLiteral("60")});
    ASSERT_TRUE(ConnectAndWait());
    const ControllerInfo controller = m_page->GetControllerInfo();
    EXPECT_EQ(controller.name, QStringLiteral("ZEB-Q400"));
    EXPECT_EQ(controller.mapSet, QStringLiteral("MAP_RIO_3"));
    // Both ends are inclusive: a start of 0 would give an end of 47, which is 48 points.
    EXPECT_EQ(controller.diEnd, controller.diStart + 47);
    EXPECT_EQ(controller.doEnd, controller.doStart + 47);
    EXPECT_TRUE(controller.oldFirmware);
    EXPECT_EQ(m_page->GetConnectionStatus().revision, QStringLiteral("Rev 1.0c"));
}

TEST_F(ConnectionPageNetnsTest, AQ500ModelTextIsLookedUpAsTheRemoteIoVariant)
{
    Start({QStringLiteral("--model"), QStringLiteral("ZEB-Q400"), QStringLiteral("--model-text"),
           QStringLiteral("ZEB-Q500"), QStringLiteral("--revision"), QStringLiteral("1.0c cer"),
           QStringLiteral("--axis-count"), QStringLiteral("1"), QStringLiteral("--qz-third"),
           QStringLiteral("60")});
    ASSERT_TRUE(ConnectAndWait());
    const ControllerInfo controller = m_page->GetControllerInfo();
    EXPECT_EQ(controller.name, QStringLiteral("ZEB-Q500"));
    EXPECT_EQ(controller.mapSet,
              QStringLiteral("MAP_RIO_Q5"));  // the variants are model 0x41's only
    // The same 1.0c as in the previous test, but with this model text and the "cer" suffix it
    // isn't marked as old firmware.
    EXPECT_FALSE(controller.oldFirmware);
    EXPECT_TRUE(controller.cerModel);
}

TEST_F(ConnectionPageNetnsTest, AnAxisCountOfZeroGivesTheAxisBox)
{
    Start({QStringLiteral("--axis-count"), QStringLiteral("0")});
    // Set before connecting, because a modal box holds up the code that raised it until someone
    // answers.
    m_answerer->AnswerWithButton(QStringLiteral("OK"));
    // ConnectAndWait isn't used, since no description is expected and it would sit out its full
    // timeout. The wait is for the box instead.
    m_page->Connect(QLatin1String(ServicePrograms::kTcpDevice), true);
    ASSERT_TRUE(
        WaitWithEvents([&] { return !m_answerer->Records().isEmpty(); }, kDescriptionWaitMs));
    EXPECT_EQ(m_answerer->Records().first().title, QStringLiteral("Device Information"));
    // The reason after "due to" is left open.
    EXPECT_TRUE(m_answerer->Records().first().text.startsWith(
        QStringLiteral("Unable to obtain axis count due to ")));
    EXPECT_EQ(m_described->size(), 0);
}

// A firmware download through the page's own worker ends the page's device connection (2063 with
// -504 from its device); the page opens it again 3 s later and reads the new description.
TEST_F(ConnectionPageNetnsTest, AFirmwareDownloadThroughThePageReopensItsConnection)
{
    Start();
    ASSERT_TRUE(ConnectAndWait());
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("image.bin"));
    // The image carries the flag of the connected controller, so it can be built only after the
    // description was read. Its version, 9.8.7, is what the page must show at the end, which tells
    // the new description from the old one.
    const std::vector<std::uint8_t> image =
        tervo::BuildFirmwareImage(static_cast<std::uint8_t>(m_page->GetControllerInfo().flag),
                                  "9.8.7", std::vector<std::uint8_t>(3000, 0x3C));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    // Closing flushes the buffered bytes, so the worker finds the whole image when it opens the
    // path.
    file.close();

    CProcCommand* worker = m_page->GetWorker();
    ASSERT_NE(worker, nullptr);
    // Attached before the start so that an early end isn't missed.
    QSignalSpy done(worker, &CProcCommand::FireProcessDone);
    // True means only that the download began. Its end comes by signal, and its outcome is in
    // ResultCode, which is checked separately.
    ASSERT_TRUE(worker->StartFirmwareDownload(m_page->GetClient(), path, false));
    ASSERT_TRUE(WaitWithEvents([&] { return done.size() > 0; }, kFirmwareWaitMs));
    EXPECT_EQ(worker->ResultCode(), 0) << worker->ResultText().toStdString();
    // The session ends with the connection (the page shows itself disconnected at once); 3 s
    // after the end event the page opens it again and describes the controller anew.
    EXPECT_TRUE(WaitWithEvents(
        [&] { return m_page->GetConnectionStatus().revision.contains(QStringLiteral("9.8.7")); },
        kDescriptionWaitMs))
        << m_page->GetConnectionStatus().status.toStdString();
    EXPECT_TRUE(m_page->GetClient()->IsConnected());
    EXPECT_TRUE(m_answerer->Records().isEmpty()) << "no box on the way";
}

// Without the service: "Server Error" once when errors are shown, nothing otherwise.
TEST(ConnectionPageWithoutServiceNetnsTest, ConnectShowsTheServerErrorOnlyWhenAskedTo)
{
    REQUIRE_PRIVATE_NETWORK();
    EnsureWidgetApplication();
    ProfileSandbox sandbox;
    ModalAnswerer answerer;
    WidgetTervoDashBoard page;
    answerer.AnswerWithButton(QStringLiteral("OK"));
    page.Connect(QLatin1String(ServicePrograms::kTcpDevice), true);
    // Checked without a wait, so the box must have been shown and answered before Connect
    // returned.
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Server Error"));
    EXPECT_EQ(answerer.Records().first().text,
              QStringLiteral(
                  "Unabled to connect to server.  Please make sure Tervo Service is running."));
    page.Connect(QLatin1String(ServicePrograms::kTcpDevice), false);
    // Gives a box raised late, from the event loop, time to appear. The records add up over both
    // calls, so a count still at 1 means the second call showed nothing.
    RunEventsFor(100);
    EXPECT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(page.GetConnectionStatus().status, QStringLiteral("Disconnected"));
}

}  // namespace
