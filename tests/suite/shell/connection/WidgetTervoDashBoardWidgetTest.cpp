// A connection page against the scripted fake service: the controller description it reads
// after a connect, the boxes it shows, its buttons, the service's events, Abort and Reconnect.

#include "shell/connection/WidgetTervoDashBoard.h"

#include "ScriptedDevice.h"
#include "common/TervoProtocol.h"
#include "client/errors/ErrorText.h"
#include "settings/ToolSettings.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QSignalSpy>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Upper limit in milliseconds for each wait on a condition. It must stay above the delay of about
// 3 s before the page reopens a device after a firmware update.
constexpr int kWaitMs = 5000;

// Gives each test a fresh page wired to its own fake service, with a spy on the description signal
// and an answerer for modal boxes. Requests and box records pile up over a whole test, so tests
// with several connects compare against an earlier count or look at the last entry.
class WidgetTervoDashBoardWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // The ports are set before any test calls Connect, so the page talks to the fake service. The
    // spy is attached here as well, so it counts description signals from the first connect on.
    void SetUp() override
    {
        m_page = std::make_unique<WidgetTervoDashBoard>();
        m_page->SetServicePortsForTesting(m_service.TcpPort(), m_service.EventPort());
        m_changed = std::make_unique<QSignalSpy>(m_page.get(),
                                                 &WidgetTervoDashBoard::FireDeviceInfoChanged);
    }
    void TearDown() override
    {
        // The page goes first, while the service and the answerer still exist. An answer left in
        // the queue then means that a box the test expected did not appear, which fails the test.
        m_page.reset();
        EXPECT_EQ(m_answerer.PendingAnswers(), 0);
    }

    // Connects to the device and waits until its description was read (or a box stopped it).
    void ConnectTo(const ScriptedDevice& device, int boxes = 0)
    {
        m_service.SetHandler(device.Handler());
        // One answer is queued for each expected box before Connect is called, because a box can
        // open and need its answer while Connect is still running.
        for (int box = 0; box < boxes; ++box)
            m_answerer.AnswerWithButton(QStringLiteral("OK"));
        m_page->Connect(QString::fromStdString(device.connection), true);
        WaitWithEvents(
            [&] {
                // A box counts only if it comes on top of those recorded by earlier ConnectTo
                // calls: with one box before and boxes = 1, the second record ends the wait.
                return m_changed->size() > 0 ||
                       m_answerer.Records().size() >= boxes + m_boxesBefore;
            },
            kWaitMs);
        // Let the remaining timers of the connect run.
        RunEventsFor(200);
        // Remembers the total as the base for the next call, since the records are not cleared
        // between connects.
        m_boxesBefore = m_answerer.Records().size();
    }
    // Returns every box of the test so far, oldest first, as "title: text".
    QStringList Boxes() const
    {
        QStringList texts;
        for (const ModalAnswerer::Record& record : m_answerer.Records())
            texts.append(record.title + QStringLiteral(": ") + record.text);
        return texts;
    }
    // Returns the text of each data command the service has received in this test, in order and
    // with its trailing carriage return. Other requests, such as connects and device queries, are
    // left out.
    QStringList DataRequests() const
    {
        QStringList commands;
        for (const testsupport::FakeRequest& request : m_service.Requests()) {
            if (request.Header.Cmd == tervo::CMD_DATA)
                commands.append(QString::fromLatin1(request.Data));
        }
        return commands;
    }
    QToolButton* Button(const char* name) const
    {
        return m_page->findChild<QToolButton*>(QLatin1String(name));
    }

    // Members are destroyed in reverse order, so the sandbox, the answerer and the service outlive
    // the page even if TearDown does not run to its end.
    ProfileSandbox m_sandbox;
    ModalAnswerer m_answerer;
    testsupport::FakeTervoService m_service;
    std::unique_ptr<WidgetTervoDashBoard> m_page;
    std::unique_ptr<QSignalSpy> m_changed;
    int m_boxesBefore = 0;
};

// Runs connects on one page with different scripted replies and compares the whole description
// each time. Because the page is reused, a value left over from the previous case would also show
// up as a mismatch.
TEST_F(WidgetTervoDashBoardWidgetTest, TheDescriptionFollowsTheControllersReplies)
{
    struct Expected {
        const char* name;
        int maxAxis;
        // The second, third and fourth numbers of the QZ reply; the first is not compared here.
        // The default " 4, 52, 60, 16" gives 52, 60 and 16.
        int qz1, qz2, qz3;
        const char* mapSet;
        int diEnd, doEnd;
        bool cerModel, oldFirmware;
        int maxProgCol, maxProgLine;
    };
    const struct {
        const char* title;
        ScriptedDevice device;
        Expected expected;
    } cases[] = {
        {"motion controller",
         {},
         {"VXR7040", 4, 52, 60, 16, "MAP_M4", 16, 16, false, false, 80, 500}},
        {"axis count above eight",
         [] {
             ScriptedDevice d;
             // The axis count is capped at 8, so 13 is expected to come out as 8.
             d.axisReply = " 13.0000\r\n:";
             return d;
         }(),
         {"VXR7040", 8, 52, 60, 16, "MAP_M4", 16, 16, false, false, 80, 500}},
        {"remote I/O, 52, old firmware",
         [] {
             ScriptedDevice d;
             d.modelId = 0x41;
             d.model = "ZEB-Q400";
             d.revision = "ZEB-Q400 Rev 1.0c";
             // For this model the second of the compared QZ numbers selects the map: 52 gives
             // MAP_RIO_1 with both ends at 23. Rev 1.0c counts as old firmware.
             d.qzReply = "1,2,52,3\r\n:";
             return d;
         }(),
         {"ZEB-Q400", 4, 2, 52, 3, "MAP_RIO_1", 23, 23, false, true, 80, 500}},
        {"remote I/O, 60, firmware 1.1",
         [] {
             ScriptedDevice d;
             d.modelId = 0x41;
             d.model = "ZEB-Q400";
             d.revision = "ZEB-Q400 Rev 1.1";
             // 60 selects MAP_RIO_3 with both ends at 47. The reply lacks the closing "\r\n:" and
             // must be read all the same. Rev 1.1 is no longer old firmware.
             d.qzReply = "1,2,60,3";
             return d;
         }(),
         {"ZEB-Q400", 4, 2, 60, 3, "MAP_RIO_3", 47, 47, false, false, 80, 500}},
        {"remote I/O, 68, cer",
         [] {
             ScriptedDevice d;
             d.modelId = 0x41;
             d.model = "ZEB-Q400";
             // The word "cer" between model and revision number sets cerModel; 68 selects
             // MAP_RIO_2.
             d.revision = "ZEB-Q400 cer Rev 2.3";
             d.qzReply = "1,2,68,3";
             return d;
         }(),
         {"ZEB-Q400", 4, 2, 68, 3, "MAP_RIO_2", 23, 23, true, false, 80, 500}},
        {"remote I/O, 64, revision at the start is not read",
         [] {
             ScriptedDevice d;
             d.modelId = 0x41;
             d.model = "ZEB-Q400";
             // With no text before "Rev" the number is not taken, so 0.9 does not count as old
             // firmware although it is below 1.1.
             d.revision = "Rev 0.9";
             d.qzReply = "1,2,64,3";
             return d;
         }(),
         {"ZEB-Q400", 4, 2, 64, 3, "MAP_RIO_4", 15, 15, false, false, 80, 500}},
        {"remote I/O variant by model text",
         [] {
             ScriptedDevice d;
             d.modelId = 0x41;
             // The model text is matched without regard to case and with a trailing character, and
             // is expected to yield the name ZEB-Q500. The map is then MAP_RIO_Q5 although QZ
             // reports 52, and Rev 1.0c does not set oldFirmware.
             d.model = "zeb-q500x";
             d.revision = "ZEB-Q500 Rev 1.0c";
             d.qzReply = "1,2,52,3";
             return d;
         }(),
         {"ZEB-Q500", 4, 2, 52, 3, "MAP_RIO_Q5", 15, 15, false, false, 80, 500}},
        {"lower-case PR among other lines",
         [] {
             ScriptedDevice d;
             // The line with PR is found in any case and behind unrelated or empty lines; its next
             // two numbers become 60 columns and 300 lines.
             d.qpReply = "XX,1,2,3\r\n\r\npr,60,300,0\r\n:";
             return d;
         }(),
         {"VXR7040", 4, 52, 60, 16, "MAP_M4", 16, 16, false, false, 60, 300}},
        {"PR with five parts",
         [] {
             ScriptedDevice d;
             // A PR line needs exactly four parts. With five it is ignored and the limits fall
             // back to 80 columns and 2000 lines, not to the 500 lines of the default script.
             d.qpReply = "PR,60,300,0,1\r\n:";
             return d;
         }(),
         {"VXR7040", 4, 52, 60, 16, "MAP_M4", 16, 16, false, false, 80, 2000}},
        {"PR with a zero",
         [] {
             ScriptedDevice d;
             // A zero limit rejects the whole line: the valid 60 is dropped too, and the fallback
             // of 80 and 2000 applies.
             d.qpReply = "PR,60,0,0\r\n:";
             return d;
         }(),
         {"VXR7040", 4, 52, 60, 16, "MAP_M4", 16, 16, false, false, 80, 2000}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        // Cleared for each case, so that the size of 1 below proves a single signal for this
        // connect.
        m_changed->clear();
        ConnectTo(testCase.device);
        ASSERT_EQ(m_changed->size(), 1);
        const ControllerInfo controller = m_page->GetControllerInfo();
        const Expected& expected = testCase.expected;
        EXPECT_EQ(controller.name, QLatin1String(expected.name));
        EXPECT_EQ(controller.maxAxis, expected.maxAxis);
        EXPECT_EQ(controller.qzInfo1, expected.qz1);
        EXPECT_EQ(controller.qzInfo2, expected.qz2);
        EXPECT_EQ(controller.qzInfo3, expected.qz3);
        EXPECT_EQ(controller.mapSet, QLatin1String(expected.mapSet));
        EXPECT_EQ(controller.diEnd, expected.diEnd);
        EXPECT_EQ(controller.doEnd, expected.doEnd);
        EXPECT_EQ(controller.cerModel, expected.cerModel);
        EXPECT_EQ(controller.oldFirmware, expected.oldFirmware);
        EXPECT_EQ(controller.maxProgCol, expected.maxProgCol);
        EXPECT_EQ(controller.maxProgLine, expected.maxProgLine);
        // The command names offered by the page must belong to the same code set as the controller
        // just described.
        EXPECT_EQ(m_page->GetCommandNameSet().codeSet, controller.codeSet);
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(WidgetTervoDashBoardWidgetTest, TheStatusShowsWhatTheServiceReports)
{
    ConnectTo(ScriptedDevice());
    const ConnectionStatus status = m_page->GetConnectionStatus();
    // The status joins the model, the address taken out of the connection string without its
    // prefix and port, and the serial number. The revision is shown without the leading model
    // name.
    EXPECT_EQ(status.status, QStringLiteral("VXR7040, 127.0.0.2, 1234"));
    EXPECT_EQ(status.revision, QStringLiteral("Rev 1.2"));
    // Pins the order as well as the number: axis count, data record information, program limits,
    // each asked once.
    EXPECT_EQ(DataRequests(), (QStringList{QStringLiteral("MG_BV\r"), QStringLiteral("QZ\r"),
                                           QStringLiteral("QP\r")}));
}

// Each failing query must show exactly one box and hold back the description signal. A reply that
// arrives with result 0 but cannot be used is reported with error 0, and for the axis count also
// with the trimmed reply.
TEST_F(WidgetTervoDashBoardWidgetTest, AFailedQueryShowsItsBoxAndStopsTheRefresh)
{
    const QString noReply = ErrorText(-502) + QStringLiteral("(-502)");
    const struct {
        const char* title;
        ScriptedDevice device;
        const char* box;  // after "Device Information: "
        QString tail;
    } cases[] = {
        {"axis count 0",
         [] {
             ScriptedDevice d;
             d.axisReply = " 0.0000\r\n:";
             return d;
         }(),
         "Unable to obtain axis count due to ",
         ErrorText(0) + QStringLiteral("(0). Reply: 0.0000")},
        {"axis count no number",
         [] {
             ScriptedDevice d;
             d.axisReply = "abc\r\n:";
             return d;
         }(),
         "Unable to obtain axis count due to ", ErrorText(0) + QStringLiteral("(0). Reply: abc")},
        {"axis count beyond int",
         [] {
             ScriptedDevice d;
             // A valid floating-point number that does not fit an int must be refused like text
             // that is no number.
             d.axisReply = "1e300\r\n:";
             return d;
         }(),
         "Unable to obtain axis count due to ", ErrorText(0) + QStringLiteral("(0). Reply: 1e300")},
        {"axis count infinite",
         [] {
             ScriptedDevice d;
             d.axisReply = "inf\r\n:";
             return d;
         }(),
         "Unable to obtain axis count due to ", ErrorText(0) + QStringLiteral("(0). Reply: inf")},
        {"axis query fails",
         [] {
             ScriptedDevice d;
             // Here the service itself reports the failure and the reply is empty, so the box ends
             // right after "Reply: ".
             d.axisResult = -502;
             d.axisReply.clear();
             return d;
         }(),
         "Unable to obtain axis count due to ", noReply + QStringLiteral(". Reply: ")},
        {"QZ too short",
         [] {
             ScriptedDevice d;
             // Two numbers are too few, since the description needs the second to the fourth.
             // Unlike the axis box, this one does not quote the reply.
             d.qzReply = "1,2\r\n:";
             return d;
         }(),
         "Unable to obtain data record information due to ", ErrorText(0) + QStringLiteral("(0)")},
        {"device information fails",
         [] {
             ScriptedDevice d;
             // The text after "with info:" is the payload that the scripted handler sends along
             // with a negative infoResult.
             d.infoResult = -502;
             return d;
         }(),
         "", noReply + QStringLiteral(" with info: no such device")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        m_changed->clear();
        const int before = m_answerer.Records().size();
        ConnectTo(testCase.device, 1);
        ASSERT_EQ(m_answerer.Records().size(), before + 1);
        EXPECT_EQ(Boxes().last(), QStringLiteral("Device Information: ") +
                                      QLatin1String(testCase.box) + testCase.tail);
        // No signal may follow the box, so listeners are not told of a description that was only
        // partly read.
        EXPECT_EQ(m_changed->size(), 0);
    }
}

TEST_F(WidgetTervoDashBoardWidgetTest, ModelsWithoutQueriesSkipToTheProgramLimits)
{
    ScriptedDevice device;
    // For this model id neither "MG_BV" nor "QZ" is sent, yet the description is still completed
    // and announced once.
    device.modelId = 254;
    ConnectTo(device);
    EXPECT_EQ(DataRequests(), QStringList{QStringLiteral("QP\r")});
    EXPECT_EQ(m_changed->size(), 1);
}

// Compares what the connection string asks for with what the device record reports. Only a
// difference leads to a box, and which options are compared depends on the kind of connection.
TEST_F(WidgetTervoDashBoardWidgetTest, OptionsTheServiceChangedAreReported)
{
    const struct {
        const char* title;
        ScriptedDevice device;
        const char* box;  // empty: none
    } cases[] = {
        {"silent device",
         [] {
             ScriptedDevice d;
             d.silent = true;
             return d;
         }(),
         "Connected in silent mode."},
        {"not silent",
         [] {
             ScriptedDevice d;
             // The string asks for silent mode with -s while the record reports silent as false,
             // which is the reverse of the case above.
             d.connection = "eth:tcp:127.0.0.2:23 -s";
             return d;
         }(),
         "Not in silent mode."},
        {"three off on Ethernet",
         [] {
             ScriptedDevice d;
             d.dataRecords = d.interrupts = d.messages = false;
             return d;
         }(),
         "Option changed: Data Record disabled Interrupt disabled Message disabled"},
        {"enabled again",
         [] {
             ScriptedDevice d;
             // -droff asks for data records to be off, but the record has them on, so the change
             // is reported as enabled.
             d.connection = "eth:tcp:127.0.0.2:23 -droff";
             return d;
         }(),
         "Option changed: Data Record enabled"},
        {"serial reports messages only",
         [] {
             ScriptedDevice d;
             d.connection = "ser:COM3:115200";
             // Both options are off, but on a serial connection only the message option is
             // mentioned.
             d.dataRecords = d.messages = false;
             return d;
         }(),
         "Option changed: Message disabled"},
        {"PCI with both off says nothing",
         [] {
             ScriptedDevice d;
             d.modelId = 0x25;
             d.model = "VXR1840";
             d.connection = "pci:HXPCI0";
             // On PCI, data records off together with interrupts off brings no box; the next case
             // turns off data records alone and is reported.
             d.dataRecords = d.interrupts = false;
             return d;
         }(),
         ""},
        {"PCI data records off with interrupts on",
         [] {
             ScriptedDevice d;
             d.modelId = 0x25;
             d.model = "VXR1840";
             d.connection = "pci:HXPCI0";
             d.dataRecords = false;
             return d;
         }(),
         "Option changed: Data Record disabled"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        // An empty text marks a case without a box; no answer is queued for it, and the record
        // count must stay the same.
        const bool expectBox = *testCase.box != 0;
        const int before = m_answerer.Records().size();
        ConnectTo(testCase.device, expectBox ? 1 : 0);
        ASSERT_EQ(m_answerer.Records().size(), before + (expectBox ? 1 : 0));
        if (expectBox) {
            EXPECT_EQ(Boxes().last(),
                      QStringLiteral("Connection Information: ") + QLatin1String(testCase.box));
        }
    }
}

TEST_F(WidgetTervoDashBoardWidgetTest, ButtonsFollowTheConnection)
{
    const char* const alwaysOn[] = {"ToolEditor", "ToolConfig", "ToolDataSource"};
    const char* const connectedOnly[] = {"ToolDisc",   "ToolReconnect", "ToolAbort", "ToolTerminal",
                                         "ToolViewer", "ToolScope",     "ToolWatch", "ToolTuner"};
    // Checks every listed button for one state. ToolConnect is the inverse of the connected-only
    // group, so it is off while a device is open.
    const auto check = [&](bool connected) {
        EXPECT_EQ(Button("ToolConnect")->isEnabled(), !connected);
        for (const char* name : alwaysOn)
            EXPECT_TRUE(Button(name)->isEnabled()) << name;
        for (const char* name : connectedOnly)
            EXPECT_EQ(Button(name)->isEnabled(), connected) << name;
    };
    check(false);
    ConnectTo(ScriptedDevice());
    check(true);

    QSignalSpy disconnected(m_page.get(), &WidgetTervoDashBoard::FireDisconnect);
    m_page->Disconnect();
    check(false);
    EXPECT_EQ(disconnected.size(), 1);
    EXPECT_EQ(m_page->GetConnectionStatus().status, QStringLiteral("Disconnected"));

    ScriptedDevice noRecords;
    noRecords.dataRecords = false;
    // -droff matches the missing data records, so no box about changed options interrupts this
    // connect.
    noRecords.connection = "eth:tcp:127.0.0.2:23 -droff";
    ConnectTo(noRecords);
    // Viewer and scope stay disabled without data records even though the device is connected; the
    // terminal does not depend on them.
    EXPECT_FALSE(Button("ToolViewer")->isEnabled());
    EXPECT_FALSE(Button("ToolScope")->isEnabled());
    EXPECT_TRUE(Button("ToolTerminal")->isEnabled());

    QSignalSpy started(m_page.get(), &WidgetTervoDashBoard::FireStartTool);
    Button("ToolTuner")->click();
    ASSERT_EQ(started.size(), 1);
    // The first signal argument identifies the tool to start; the tuner is expected as 5.
    EXPECT_EQ(started.at(0).at(0).toInt(), 5);
}

TEST_F(WidgetTervoDashBoardWidgetTest, AFailingOpenShowsConnectErrorAndLeavesDisconnected)
{
    ScriptedDevice device;
    device.openResult = -510;
    m_service.SetHandler(device.Handler());
    m_answerer.AnswerWithButton(QStringLiteral("OK"));
    m_page->Connect(QStringLiteral("eth:tcp:127.0.0.2:23"), true);
    // Checked without running events first: the box has been shown and answered by the time
    // Connect returns.
    ASSERT_EQ(m_answerer.Records().size(), 1);
    EXPECT_EQ(Boxes().first(), QStringLiteral("Connect Error: Unable to connect to device (-510)"));
    EXPECT_EQ(m_page->GetConnectionStatus().status, QStringLiteral("Disconnected"));
    EXPECT_FALSE(m_page->GetClient()->IsConnected());

    // With false as the second argument the same failure must stay quiet, so the record count
    // remains 1.
    m_page->Connect(QStringLiteral("eth:tcp:127.0.0.2:23"), false);
    EXPECT_EQ(m_answerer.Records().size(), 1);
}

TEST_F(WidgetTervoDashBoardWidgetTest, AnEmptyConnectionSendsNothingAndLoadsTheOfflineModel)
{
    m_page->Connect(QString(), true);
    EXPECT_EQ(m_page->GetConnectionStatus().status, QStringLiteral("Disconnected"));
    // The disconnected status is there at once, but the offline description may arrive later
    // through the event loop and needs the wait.
    ASSERT_TRUE(WaitWithEvents([&] { return m_changed->size() == 1; }, kWaitMs));
    EXPECT_EQ(m_page->GetControllerInfo().name,
              QStringLiteral("VXR7040"));  // the catalogue's default
    EXPECT_TRUE(m_service.Requests().empty());
}

// Calls the event slot directly with codes, connection ids and payloads. 1005 is the id of the
// scripted device, so 1006 stands for another connection.
TEST_F(WidgetTervoDashBoardWidgetTest, EventsOfTheServiceAreHandledByCode)
{
    ConnectTo(ScriptedDevice());
    QSignalSpy clientInfo(m_page.get(), &WidgetTervoDashBoard::FireClientInfoChanged);

    // Reset done: the description is read again.
    m_changed->clear();
    // Each code must trigger a new read by itself, which is why the spy is cleared after each
    // pass.
    for (TervoEvent event : {TervoEvent(0x080C), TervoEvent(0x080E)}) {
        m_page->OnEvtGeneric(event, 1005, 0, QByteArray());
        ASSERT_TRUE(WaitWithEvents([&] { return m_changed->size() > 0; }, kWaitMs));
        m_changed->clear();
    }
    // Resetting, and a payload over 450 bytes whatever its code: nothing.
    m_page->OnEvtGeneric(0x080B, 1005, 0, QByteArray());
    // 451 bytes is one over the limit. The same code with an empty payload caused a new read
    // above, so the size alone makes the difference.
    m_page->OnEvtGeneric(0x080C, 1005, 0, QByteArray(451, 'x'));
    m_page->OnEvtGeneric(0x080F, 1005, -502, QByteArray(451, 'x'));
    // Disconnection by a firmware update of another connection, or without an error: nothing.
    m_page->OnEvtGeneric(0x080F, 1006, -504, QByteArray());
    m_page->OnEvtGeneric(0x080F, 1005, 0, QByteArrayLiteral("gone"));
    // Leaves time for a wrongly started read to show itself before the two checks for silence.
    RunEventsFor(300);
    EXPECT_EQ(m_changed->size(), 0);
    EXPECT_TRUE(Boxes().isEmpty());

    // Any other error: the box with the payload text up to its NUL.
    m_answerer.AnswerWithButton(QStringLiteral("OK"));
    // The length of 27 is given so that the bytes after the embedded NUL are part of the payload;
    // otherwise the array would end at the NUL. The expected text also lacks the surrounding
    // spaces.
    m_page->OnEvtGeneric(0x080F, 1005, -502, QByteArray(" eth:tcp:127.0.0.2:23 \0junk", 27));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first(),
              QStringLiteral("Device Disconnected: eth:tcp:127.0.0.2:23 with error info: ") +
                  ErrorText(-502) + QStringLiteral("(-502)"));

    // The page's own device ended for a firmware update: reopened about 3 s later.
    const std::size_t opensBefore = m_service.Requests().size();
    m_page->OnEvtGeneric(0x080F, 1005, -504, QByteArray());
    // One second is well short of the delay, so a signal in this time would mean the page reopened
    // too early.
    RunEventsFor(1000);
    EXPECT_EQ(m_changed->size(), 0);
    ASSERT_TRUE(WaitWithEvents([&] { return m_changed->size() > 0; }, kWaitMs));
    bool reopened = false;
    const std::vector<testsupport::FakeRequest> requests = m_service.Requests();
    // A new description alone could come from a plain re-read, as after a reset. Only a connect
    // command among the later requests shows that the device was really opened again.
    for (std::size_t index = opensBefore; index < requests.size(); ++index)
        reopened = reopened || requests[index].Header.Cmd == tervo::CMD_CONNECT;
    EXPECT_TRUE(reopened);
}

TEST_F(WidgetTervoDashBoardWidgetTest, AbortSendsTheCommandOfTheAbortType)
{
    const struct {
        int type;
        // Type 1 aborts, type 2 also sends "MO", and the other tested values, 0 and 3, fall back
        // to "ST".
        const char* command;
    } cases[] = {{1, "AB\r"}, {2, "AB;MO\r"}, {0, "ST\r"}, {3, "ST\r"}};
    ConnectTo(ScriptedDevice());
    for (const auto& testCase : cases) {
        ToolSettings settings = LoadToolSettings(QString());
        settings.GeneralAbortType = testCase.type;
        // The type is saved while the page is already connected, so the click must use the
        // settings as they are at that moment.
        SaveToolSettings(QString(), settings);
        QSignalSpy aborted(m_page.get(), &WidgetTervoDashBoard::FireAbort);
        Button("ToolAbort")->click();
        EXPECT_EQ(DataRequests().last(), QLatin1String(testCase.command)) << testCase.type;
        EXPECT_EQ(aborted.size(), 1);
    }
}

TEST_F(WidgetTervoDashBoardWidgetTest, AbortAndReconnectWaitForCommandsAndRetryEvery100Ms)
{
    ConnectTo(ScriptedDevice());
    const int sentBefore = DataRequests().size();
    QSignalSpy aborted(m_page.get(), &WidgetTervoDashBoard::FireAbort);
    QSignalSpy reconnected(m_page.get(), &WidgetTervoDashBoard::FireReconnect);
    m_page->OnCmdEnable(false);
    EXPECT_FALSE(m_page->isEnabled());
    // The slots are invoked by name because Qt ignores clicks on the buttons of a disabled page.
    QMetaObject::invokeMethod(m_page.get(), "on_ToolAbort_clicked");
    QMetaObject::invokeMethod(m_page.get(), "on_ToolReconnect_clicked");
    // Each try emits its signal; nothing is sent while commands are disabled.
    ASSERT_TRUE(
        WaitWithEvents([&] { return aborted.size() >= 3 && reconnected.size() >= 3; }, kWaitMs));
    EXPECT_EQ(DataRequests().size(), sentBefore);

    m_page->OnCmdEnable(true);
    ASSERT_TRUE(WaitWithEvents([&] { return DataRequests().size() >= sentBefore + 2; }, kWaitMs));
    const QStringList sent = DataRequests().mid(sentBefore);
    // However many tries went before, each action may send only one command once commands are
    // enabled again.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.contains(QStringLiteral("AB\r")));
    const std::vector<testsupport::FakeRequest> requests = m_service.Requests();
    // The reconnect is recognised by its reset mode. The two actions may finish in either order,
    // so both of the last two requests are looked at.
    EXPECT_EQ(requests.back().Header.IoMode == tervo::IO_RESET ||
                  requests[requests.size() - 2].Header.IoMode == tervo::IO_RESET,
              true);
    const int abortsNow = aborted.size();
    // 300 ms covers about three retry periods, enough for a timer still running to emit again.
    RunEventsFor(300);
    EXPECT_EQ(aborted.size(), abortsNow);  // the retries ended
}

}  // namespace
