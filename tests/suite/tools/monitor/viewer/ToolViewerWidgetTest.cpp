// The Viewer window: its page by watchId, the field table from the map, the refresh, and the
// data-record subscription through a client connected to the scripted fake service.

#include "tools/monitor/viewer/ToolViewer.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/EventCodes.h"
#include "tools/monitor/viewer/panels/FormAxisGroup.h"
#include "tools/monitor/viewer/panels/FormIoPanel.h"
#include "tools/monitor/viewer/panels/FormStatusGroup.h"
#include "tools/monitor/viewer/panels/FormZebAnalog.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::FakeAnswer;
using testsupport::FakeRequest;
using testsupport::FakeTervoService;

// TERVO_SOURCE_DIR_DEFAULT has to be a string literal, because it is joined to the path at compile
// time. SetUp puts this directory into TERVO_DATA_DIR, which is where the MAP_T entries used below
// are found.
const QString kFixtureData =
    QStringLiteral(TERVO_SOURCE_DIR_DEFAULT "/tests/suite/tools/monitor/viewer/data");
constexpr int kWaitMs = 5000;

// Fills three fields and leaves the others at their defaults; a test that needs more, such as
// qzInfo2, sets it on the result.
ControllerInfo Controller(int watchId, const QString& name, const QString& mapSet = QString())
{
    ControllerInfo info;
    info.watchId = watchId;
    info.name = name;
    info.mapSet = mapSet;
    return info;
}

// The viewer is declared last and so is destroyed first, before the worker and the client whose
// pointers it was given. The fake service, declared first, outlives all of them.
class ToolViewerWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }
    // Runs after m_viewer is constructed, so the variable counts for later SetDeviceInfo calls and
    // not for the constructor. It is set anew for each test because one test points it at an empty
    // directory.
    void SetUp() override { qputenv("TERVO_DATA_DIR", kFixtureData.toLocal8Bit()); }
    void TearDown() override
    {
        qunsetenv("TERVO_DATA_DIR");
        // The viewer lets go of the client before the connection closes, so it no longer holds the
        // client when Disconnect runs.
        m_viewer.SetClient(nullptr, nullptr);
        m_client.Disconnect();
    }

    // Connects the client to the fake service, attached to a device of this connection string.
    void Connect(const char* deviceConnection)
    {
        // The handler stays in the service after Connect returns and holds the bare pointer, so
        // the connection string must live as long as the service; the callers pass literals. The
        // info request gets a reply naming that string, and other requests get the default answer.
        m_service.SetHandler([deviceConnection](const FakeRequest& request) {
            if (request.Header.Cmd == tervo::CMD_INFO)
                return FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2001, 1005, deviceConnection)));
            return FakeTervoService::DefaultAnswer(request);
        });
        // The event port is separate from the TCP port given to Connect, so it is set before
        // connecting.
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        // A fatal assertion needs a void function and returns from this helper alone: on failure
        // the calling test is marked failed but still runs on.
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
    }

    // The controller commands the service received, in order.
    QStringList Commands() const
    {
        QStringList commands;
        // Requests with other data are skipped, so a test can compare the whole list exactly
        // without counting the client's other traffic.
        for (const FakeRequest& request : m_service.Requests())
            if (request.Data.startsWith("DR")) commands.append(QString::fromLatin1(request.Data));
        return commands;
    }

    FakeTervoService m_service;
    CTervoClient m_client;
    CProcCommand m_worker;
    ToolViewer m_viewer;
};

TEST_F(ToolViewerWidgetTest, PageByWatchId)
{
    EXPECT_EQ(m_viewer.CurrentPage(), 0);
    // The text before any description ends with a full stop, while the messages in the cases below
    // have none; the comparisons are exact.
    EXPECT_EQ(m_viewer.MessageText(),
              QStringLiteral("There is no GUI Data Record support for this controller."));
    EXPECT_EQ(m_viewer.GetToolKind(), 2);
    struct Case {
        int watchId;
        const char* name;
        int page;
        const char* message;  // page 0 only
    };
    // Ids 1 to 5 select the page of the same number. Ids 0 and 6 fall back to page 0, where an
    // empty name gives the message about the connection and a filled one the message about the
    // controller.
    const Case cases[] = {
        {1, "VXR4080", 1, nullptr},
        {2, "ZEB-Q400", 2, nullptr},
        {3, "VXR1010", 3, nullptr},
        {4, "ZEB-R100", 4, nullptr},
        {5, "VXR2040", 5, nullptr},
        {0, "VXR9999", 0, "There is no GUI Data Record support for this controller"},
        {6, "VXR9999", 0, "There is no GUI Data Record support for this controller"},
        {0, "", 0, "There is no GUI Data Record support for this type of connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "watchId " << c.watchId << " " << c.name);
        // A fresh spy for each case counts the signals of one SetDeviceInfo call. The viewer is
        // kept between cases, so the last two go from page 0 to page 0 and still expect one
        // signal.
        QSignalSpy adjusts(&m_viewer, &CTervoTool::FireAdjustToolWindow);
        m_viewer.SetDeviceInfo(Controller(c.watchId, QLatin1String(c.name)), CommandNameSet());
        EXPECT_EQ(m_viewer.CurrentPage(), c.page);
        EXPECT_EQ(adjusts.count(), 1);
        if (c.message != nullptr) {
            EXPECT_EQ(m_viewer.MessageText(), QLatin1String(c.message));
        }
    }
}

// Watch id 1 selects page 1, yet the panel on page 2 must take the description as well, though it
// is not the current page.
TEST_F(ToolViewerWidgetTest, EveryDescriptionReachesTheRemoteIoPage)
{
    ControllerInfo motion = Controller(1, QStringLiteral("VXR4080"));
    motion.qzInfo2 = 60;  // what a six-bank unit would report
    m_viewer.SetDeviceInfo(motion, CommandNameSet());
    auto* io = m_viewer.Page(2)->findChild<FormZebAnalog*>();
    ASSERT_NE(io, nullptr);
    // The window is never shown here, so isVisible would be false for every row; isVisibleTo asks
    // whether the row would show if its panel did. Six banks means indexes 0 to 5 are shown and 6
    // is hidden.
    EXPECT_TRUE(io->Digital().inputs[5]->isVisibleTo(io));
    EXPECT_FALSE(io->Digital().inputs[6]->isVisibleTo(io));
}

TEST_F(ToolViewerWidgetTest, FieldTableFromTheMap)
{
    m_viewer.SetDeviceInfo(Controller(5, QStringLiteral("T"), QStringLiteral("MAP_T")),
                           CommandNameSet());
    const ViewerFieldTable& table = m_viewer.FieldTable();
    // Keys have the form map set, group, field, joined by colons, and the offsets are byte
    // positions in the record.
    ASSERT_TRUE(table.contains(QStringLiteral("MAP_T:Axis:AxisA")));
    EXPECT_EQ(table.value(QStringLiteral("MAP_T:Axis:AxisA")).offset, 24);
    EXPECT_EQ(table.value(QStringLiteral("MAP_T:GeneralStatus:ErrorCode")).offset, 14);
    // Each entry repeats its key as its name, and no entry of another map set may slip in.
    for (auto field = table.begin(); field != table.end(); ++field) {
        EXPECT_EQ(field->name, field.key()) << field.key().toStdString();
        EXPECT_TRUE(field.key().startsWith(QStringLiteral("MAP_T"))) << field.key().toStdString();
    }
    // A map set the map does not list, a missing map, and a model without a page: empty.
    m_viewer.SetDeviceInfo(Controller(5, QStringLiteral("T"), QStringLiteral("MAP_NONE")),
                           CommandNameSet());
    // The table filled above must be emptied, not kept, when the new map set is unknown.
    EXPECT_TRUE(m_viewer.FieldTable().isEmpty());
    QTemporaryDir empty;
    // The same description worked at the top of this test, so an empty table now shows that
    // SetDeviceInfo looks up the data directory at each call.
    qputenv("TERVO_DATA_DIR", empty.path().toLocal8Bit());
    m_viewer.SetDeviceInfo(Controller(5, QStringLiteral("T"), QStringLiteral("MAP_T")),
                           CommandNameSet());
    EXPECT_TRUE(m_viewer.FieldTable().isEmpty());
}

TEST_F(ToolViewerWidgetTest, RefreshDrawsTheShownPageOnlyWhenSeen)
{
    Connect("eth:tcp:127.0.0.2:23");
    m_viewer.SetClient(&m_client, &m_worker);
    // Being given a connected client is enough to start the refresh; no device description has
    // been set yet.
    EXPECT_TRUE(m_viewer.RefreshRunning());
    m_viewer.SetDeviceInfo(Controller(5, QStringLiteral("T"), QStringLiteral("MAP_T")),
                           CommandNameSet());
    QByteArray record(60, '\0');
    // The count is little-endian: 0x3039 is 48 * 256 + 57 = 12345, with the low byte at offset 4.
    record[4] = char(0x39);  // sample 12345
    record[5] = char(0x30);
    // Axis A starts at offset 24 in MAP_T and the position lies 8 bytes further, so byte 32 holds
    // 0x2A, which is 42.
    record[24 + 8] = char(0x2A);  // axis A position 42
    m_viewer.OnEventDataRecord(0, record);
    EXPECT_EQ(m_viewer.LatestRecord(), record);
    auto* status = m_viewer.Page(5)->findChild<FormStatusGroup*>();
    auto* axes = m_viewer.Page(5)->findChild<FormAxisGroup*>();
    ASSERT_NE(status, nullptr);
    ASSERT_NE(axes, nullptr);

    m_viewer.SetViewState(CTervoTool::ViewDocked);
    m_viewer.Refresh();
    // The record is already stored, but a docked view is not drawn even by a direct Refresh, so
    // the label still reads 0.
    EXPECT_EQ(status->SampleLabel()->text(), QStringLiteral("0"));
    m_viewer.SetViewState(CTervoTool::ViewShown);
    m_viewer.Refresh();
    EXPECT_EQ(status->SampleLabel()->text(), QStringLiteral("12345"));
    EXPECT_EQ(axes->ValueLabel(0, FormAxisGroup::ItemMotor)->text(), QStringLiteral("42"));
    // The timer draws too.
    m_viewer.OnEventDataRecord(0, QByteArray(60, '\0'));
    // Nothing calls Refresh here, so the change from 12345 back to 0 can only come from the
    // running timer while events are handled.
    EXPECT_TRUE(WaitWithEvents([&] { return status->SampleLabel()->text() == QStringLiteral("0"); },
                               kWaitMs));
    // Each connect clears the latest record: the panels show zeros until the next one.
    m_viewer.OnEventDataRecord(0, record);
    m_viewer.SetConnected(true);
    EXPECT_TRUE(m_viewer.LatestRecord().isEmpty());
    m_viewer.SetConnected(false);
    // Losing the connection stops the timer and disables the container around the page.
    EXPECT_FALSE(m_viewer.RefreshRunning());
    EXPECT_FALSE(m_viewer.Page(5)->parentWidget()->isEnabled());
}

TEST_F(ToolViewerWidgetTest, RateByConnectionType)
{
    struct Case {
        const char* connection;
        const char* command;
    };
    // A PCI connection asks for period 8 and Ethernet for 10; a string that cannot be read as a
    // connection is treated like Ethernet.
    const Case cases[] = {
        {"pci:0", "DR 8\r"},
        {"eth:tcp:127.0.0.2:23", "DR 10\r"},
        {"not a connection string", "DR 10\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        // Each case has its own service, client and viewer, so a command seen below belongs to
        // this case and not to an earlier one.
        FakeTervoService service;
        service.SetHandler([&c](const FakeRequest& request) {
            if (request.Header.Cmd == tervo::CMD_INFO)
                return FakeAnswer().Then(FakeTervoService::ReplyPacket(
                    request.Header, 0,
                    FakeTervoService::ClientInfoPayload(2001, 1005, c.connection)));
            return FakeTervoService::DefaultAnswer(request);
        });
        CTervoClient client;
        client.SetEventPortForTesting(service.EventPort());
        QString reply;
        ASSERT_EQ(client.Connect(QStringLiteral("127.0.0.1"), service.TcpPort(), reply), 0);
        ToolViewer viewer;
        viewer.SetClient(&client, &m_worker);
        viewer.SetViewState(CTervoTool::ViewShown);
        bool sent = false;
        for (const FakeRequest& request : service.Requests())
            sent = sent || request.Data == QByteArray(c.command);
        // The command is searched for among all requests, since the client also sends others while
        // connecting.
        EXPECT_TRUE(sent);
        // The id is nonzero as long as the viewer's wish is registered, and 0 again after a
        // withdrawal.
        EXPECT_NE(viewer.RequesterId(), 0);
        viewer.SetClient(nullptr, nullptr);
        client.Disconnect();
    }
}

TEST_F(ToolViewerWidgetTest, WithdrawingLeavesOtherWishesInForce)
{
    Connect("eth:tcp:127.0.0.2:23");
    m_viewer.SetClient(&m_client, &m_worker);
    m_viewer.SetViewState(CTervoTool::ViewShown);
    m_viewer.SetViewState(CTervoTool::ViewHidden);
    // With no other wish registered, the withdrawal turns the records off with DR 0.
    EXPECT_EQ(Commands(), QStringList({QStringLiteral("DR 10\r"), QStringLiteral("DR 0\r")}));
    EXPECT_EQ(m_viewer.RequesterId(), 0);

    // Another tool's slower wish stays when the Viewer withdraws.
    const int other = m_client.RequestDataRecord(QStringLiteral("DR 20\r"), 20, 0);
    m_viewer.SetViewState(CTervoTool::ViewShown);
    m_viewer.SetViewState(CTervoTool::ViewHidden);
    // Skips the two commands checked above. Showing applies period 10, the faster of 10 and 20;
    // hiding leaves the 20, so DR 20 is sent and not DR 0.
    EXPECT_EQ(Commands().mid(2),
              QStringList({QStringLiteral("DR 10\r"), QStringLiteral("DR 20\r")}));
    // Period 0 together with the requester's own id withdraws that wish.
    m_client.RequestDataRecord(QStringLiteral("DR 0\r"), 0, other);
}

TEST_F(ToolViewerWidgetTest, ResetDoneSubscribesAgainMasterResetDoneOnlyConnects)
{
    Connect("eth:tcp:127.0.0.2:23");
    m_viewer.SetClient(&m_client, &m_worker);
    m_viewer.SetViewState(CTervoTool::ViewShown);
    // A faster wish of another tool, not yet applied: only a new start of the Viewer applies it.
    m_client.RequestDataRecord(QStringLiteral("DR 5\r"), 5, 0);
    m_viewer.OnEvtGeneric(tervo::EVT_MASTER_RESETTING, 0, 0, QByteArray());
    EXPECT_FALSE(m_viewer.Page(0)->parentWidget()->isEnabled());
    m_viewer.OnEvtGeneric(tervo::EVT_MASTER_RESET_DONE, 0, 0, QByteArray());
    EXPECT_TRUE(m_viewer.Page(0)->parentWidget()->isEnabled());
    // Had the master reset made the viewer subscribe again, the waiting wish would have been
    // applied and DR 5 would stand here.
    EXPECT_EQ(Commands(), QStringList({QStringLiteral("DR 10\r")}));
    m_viewer.OnEvtGeneric(tervo::EVT_RESETTING, 0, 0, QByteArray());
    m_viewer.OnEvtGeneric(tervo::EVT_RESET_DONE, 0, 0, QByteArray());
    // The viewer still wishes for 10, but the client sends the fastest registered period, which is
    // now 5.
    EXPECT_EQ(Commands(), QStringList({QStringLiteral("DR 10\r"), QStringLiteral("DR 5\r")}));
}

TEST_F(ToolViewerWidgetTest, RetriesWhileCommandsAreDisabledEndWhenTheStateChanges)
{
    Connect("eth:tcp:127.0.0.2:23");
    m_viewer.SetClient(&m_client, nullptr);  // no worker: commands are not enabled
    // Three starts in a row must leave one pending retry, not three.
    for (int i = 0; i < 3; ++i)
        m_viewer.SetViewState(CTervoTool::ViewShown);
    m_viewer.SetViewState(CTervoTool::ViewHidden);  // a withdrawal waits, the start retry ends
    m_viewer.SetViewState(CTervoTool::ViewDocked);  // the withdrawal ends, a start waits
    // Two retry periods give a pending retry time to fire; with commands still disabled it must
    // send nothing.
    RunEventsFor(ToolViewer::kRetryMs * 2);
    EXPECT_TRUE(Commands().isEmpty());
    // Once commands are enabled the one pending start retry subscribes; no withdrawal follows.
    m_viewer.SetClient(&m_client, &m_worker);
    EXPECT_TRUE(WaitWithEvents([&] { return !Commands().isEmpty(); }, kWaitMs));
    // Waits again so that a leftover second start or a late withdrawal would show up in the exact
    // list below.
    RunEventsFor(ToolViewer::kRetryMs * 2);
    EXPECT_EQ(Commands(), QStringList({QStringLiteral("DR 10\r")}));
}

}  // namespace
