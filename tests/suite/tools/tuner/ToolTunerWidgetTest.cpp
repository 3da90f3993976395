// The Tuner window offscreen, against the scripted fake service: its construction, the page
// switching, the enable rules, the controller's program labels, the filter parameters on the
// Manual page, the connection's command lock on close, and its settings.

#include "tools/tuner/ToolTuner.h"

#include "client/channel/CTervoClient.h"
#include "client/transfer/CProcCommand.h"
#include "common/ProtocolCodes.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "framework/ToolKind.h"
#include "settings/SettingsAccess.h"
#include "tools/tuner/panels/FormAdvanceSetting.h"
#include "tools/tuner/panels/FormProfileSetting.h"
#include "tools/tuner/panels/TunerManual.h"
#include "tools/tuner/trace/TunerPlotArea.h"

#include "support/suite/FakeTervoService.h"
#include "support/suite/framework/EventLoopWait.h"
#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Drives a whole Tuner window without showing it and checks what it displays, sends and stores.
// Tests trigger the window's own actions, found by object name; once Connect has attached the
// client, requests go to a fake service whose handler records each data command and answers it
// from a table. The handler and the test body share that table and the record under one lock.
// Tests that expect a reply script it with Answer before the action that sends the command, then
// look at the widgets and at the recorded commands. The settings tests need no connection and go
// through SettingsAccess.
const QString kProfile = QStringLiteral("Default");

// Turns a braced list of literals into a list that compares directly with the result of Names.
QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QLatin1String(text);
    return list;
}

// Owns the service, the client, the worker and the window for one test. Members are destroyed in
// reverse order, so the window goes before the worker and the client it was given, and the
// sandbox, declared first, is there before the window is built and outlives it.
class ToolTunerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    ToolTunerTest()
    {
        // Only data commands are recorded and scripted; the rest of the protocol gets the default
        // answer. The handler uses the lock, the table and the record, all of which exist by the
        // time the constructor's body runs.
        m_service.SetHandler([this](const testsupport::FakeRequest& request) {
            using testsupport::FakeTervoService;
            if (request.Header.Cmd != tervo::CMD_DATA)
                return FakeTervoService::DefaultAnswer(request);
            QMutexLocker lock(&m_lock);
            m_commands << request.Data;
            // A query without a script reads as 1, so MG_KDA yields 1.0000; another command, such
            // as LL, gets just the prompt.
            const QByteArray unscripted = request.Data.startsWith("MG_")
                                              ? QByteArrayLiteral("1.0000\r\n:")
                                              : QByteArrayLiteral(":");
            return testsupport::FakeAnswer().Then(FakeTervoService::ReplyPacket(
                request.Header, 0, m_answers.value(request.Data, unscripted)));
        });
    }
    void TearDown() override
    {
        // The window lets go of the client first, so it no longer holds it when the connection
        // ends.
        m_tool.SetClient(nullptr, nullptr);
        m_client.Disconnect();
    }

    // The key is the command as sent, with its closing carriage return; without it the lookup
    // misses and the default reply is used. A second call for the same command replaces the reply.
    void Answer(const char* command, const char* reply)
    {
        QMutexLocker lock(&m_lock);
        m_answers.insert(QByteArray(command), QByteArray(reply));
    }
    // Hands over the record and empties it, so that the next check sees only what was sent after
    // this call.
    QList<QByteArray> TakeCommands()
    {
        QMutexLocker lock(&m_lock);
        return std::exchange(m_commands, {});
    }
    // Leaves the record as it is, so a wait can poll it repeatedly.
    bool Received(const QByteArray& command)
    {
        QMutexLocker lock(&m_lock);
        return m_commands.contains(command);
    }

    // The window seen on a connection page of the model.
    void Connect(const char* model = "VXR2040", bool ceramic = false)
    {
        m_client.SetEventPortForTesting(m_service.EventPort());
        QString reply;
        // A failed ASSERT returns from this helper only; the calling test goes on without a
        // connection.
        ASSERT_EQ(m_client.Connect(QStringLiteral("127.0.0.1"), m_service.TcpPort(), reply), 0);
        m_tool.SetClient(&m_client, &m_worker);
        ConnectionStatus status;
        status.window = 1;
        m_tool.SetConnectionInfo(status);
        m_tool.SetViewState(CTervoTool::ViewShown);
        ControllerInfo info = ControllerInfoByName(QLatin1String(model));
        info.cerModel = ceramic;
        // The model comes last, when client, connection and view state are already set; whether
        // the window is enabled depends on it.
        m_tool.SetDeviceInfo(info, CommandNameSet());
    }

    QAction* Action(const char* name) const
    {
        return m_tool.findChild<QAction*>(QLatin1String(name));
    }
    // Separators become "|", so a single list comparison covers the order of the actions and their
    // grouping.
    QStringList Names(const QList<QAction*>& actions) const
    {
        QStringList names;
        for (QAction* action : actions)
            names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return names;
    }
    QMenu* Menu(const char* name) const { return m_tool.findChild<QMenu*>(QLatin1String(name)); }
    QToolBar* Bar() const { return m_tool.findChild<QToolBar*>(QStringLiteral("ToolBar")); }

    ProfileSandbox m_sandbox;
    ModalAnswerer m_modals;
    testsupport::FakeTervoService m_service;
    CTervoClient m_client;
    CProcCommand m_worker;
    ToolTuner m_tool;

private:
    QMutex m_lock;
    QHash<QByteArray, QByteArray> m_answers;
    QList<QByteArray> m_commands;
};

// The actions that belong to a plot: invisible on the home page and visible on the four method
// pages.
const char* const kPlotActions[] = {
    "actionAdvancedSetting", "actionAutoScale",       "actionShowPoints",    "actionProfileSetting",
    "actionTraceDataPoint",  "actionPrint",           "actionSaveAsOverlay", "actionShowOverlay",
    "actionSavePlotData",    "actionSaveOverlayData", "actionLoadData"};

TEST_F(ToolTunerTest, ConstructionShowsTheHomePage)
{
    EXPECT_EQ(m_tool.GetToolKind(), ToolKindTuner);
    EXPECT_EQ(m_tool.size(), QSize(800, 600));
    EXPECT_FALSE(m_tool.windowIcon().isNull());
    EXPECT_EQ(Names(Bar()->actions()),
              Strings({"actionRedock", "|", "actionPrint", "|", "actionAutoScale",
                       "actionShowPoints", "actionTraceDataPoint", "actionProfileSetting",
                       "actionAdvancedSetting", "|", "actionSaveAsOverlay", "actionShowOverlay",
                       "actionSaveOverlayData", "actionSavePlotData", "actionLoadData"}));
    EXPECT_EQ(Names(Menu("menuFile")->actions()), Strings({"actionPrint", "actionExit"}));
    EXPECT_EQ(Names(Menu("menuTuner")->actions()),
              Strings({"actionTunerHome", "actionCrossover", "actionGeneral", "actionManual",
                       "actionCurveFollower", "|", "actionPreference"}));
    EXPECT_EQ(Names(Menu("menuHelp")->actions()),
              Strings({"actionToolHelp", "actionTervoSuiteHelp", "actionEmailSupport",
                       "actionProvideFeedback", "actionMainWebPage", "actionAbout"}));
    EXPECT_EQ(m_tool.CurrentPage(), ToolTuner::PageHome);
    EXPECT_TRUE(Action("actionTunerHome")->isChecked());
    for (const char* name : kPlotActions)
        EXPECT_FALSE(Action(name)->isVisible()) << name;
    EXPECT_FALSE(Action("actionAdvancedSetting")->isEnabled());
    // The window itself is not shown, so isVisible would be false for its children in any case.
    // isHidden tells whether the widget was hidden explicitly.
    EXPECT_TRUE(m_tool.ProfilePage()->isHidden());
    EXPECT_TRUE(m_tool.AdvancePage()->isHidden());
    EXPECT_TRUE(m_tool.PlotArea()->isHidden());
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(m_tool.isEnabled());  // not connected
    EXPECT_DOUBLE_EQ(m_tool.FilterRecord().TM, 1000);

    // A floating window needs the bar even on the home page, because the bar holds the redock
    // action; docking hides it again.
    m_tool.SetFloating(true);
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(Action("actionRedock")->isVisible());
    m_tool.SetFloating(false);
    EXPECT_TRUE(Bar()->isHidden());
}

struct PageCase {
    const char* action;
    int page;
};

TEST_F(ToolTunerTest, PageSwitchingAsTable)
{
    // Checked once up front, so that from here on the page alone decides whether the advance page
    // is hidden. Returning to Manual in the last row must bring it back.
    Action("actionAdvancedSetting")->setChecked(true);
    const PageCase cases[] = {{"actionCrossover", 1}, {"actionManual", 4},
                              {"actionGeneral", 2},   {"actionCurveFollower", 3},
                              {"actionTunerHome", 0}, {"actionManual", 4}};
    for (const PageCase& test : cases) {
        Action(test.action)->trigger();
        // Page 0 is the home page; the others are tuning methods with a plot and a tool bar.
        const bool method = test.page != 0;
        EXPECT_EQ(m_tool.CurrentPage(), test.page) << test.action;
        EXPECT_TRUE(Action(test.action)->isChecked()) << test.action;
        for (const char* name : kPlotActions)
            EXPECT_EQ(Action(name)->isVisible(), method) << test.action << " " << name;
        EXPECT_EQ(Action("actionAdvancedSetting")->isEnabled(), test.page == 4) << test.action;
        EXPECT_EQ(m_tool.AdvancePage()->isHidden(), test.page != 4) << test.action;
        EXPECT_EQ(m_tool.PlotArea()->isHidden(), !method) << test.action;
        EXPECT_EQ(Bar()->isHidden(), !method) << test.action;
    }
    // The home page's choice goes through the int form, which checks the page's action.
    m_tool.OnChangeTuner(2);
    EXPECT_TRUE(Action("actionGeneral")->isChecked());
    // There is no page 7, so the call must leave page 2 in place.
    m_tool.OnChangeTuner(7);
    EXPECT_EQ(m_tool.CurrentPage(), 2);
}

TEST_F(ToolTunerTest, ManualPageWhileDisconnectedShowsTheStoredRecordAndSendsNothing)
{
    Action("actionManual")->trigger();
    // Gives a delayed request time to arrive before the record is found empty.
    RunEventsFor(1200);
    EXPECT_TRUE(TakeCommands().isEmpty());
    EXPECT_DOUBLE_EQ(m_tool.AdvancePage()->GetAdvanceSetting().TM, 1000);
}

TEST_F(ToolTunerTest, UntunableModelsLeaveTheWindowDisabled)
{
    for (const char* model : {"ZEB-Q400", "ZEB-Q500"}) {
        Connect(model);
        EXPECT_FALSE(m_tool.isEnabled()) << model;
        // Connect is called again on the same window and client, so each round undoes it in the
        // order of TearDown. The last model then shows that the window does not stay disabled.
        m_tool.SetClient(nullptr, nullptr);
        m_client.Disconnect();
    }
    Connect("VXR2040");
    EXPECT_TRUE(m_tool.isEnabled());
}

TEST_F(ToolTunerTest, ManualPageReadsTheFilterParametersAndAsksForTheLabels)
{
    Answer("MG_TM\r", "500.0000\r\n:");
    Answer("MG_KPA\r", "6.3750\r\n:");
    // The reply varies the spacing on purpose and holds one name without '#': the page must offer
    // Move1 and Move2 but not START.
    Answer("LL\r", "#Move1=0\r\n #Move2 = 12\r\nSTART=30\r\n:");
    Connect("VXR2040");
    // Drops what connecting has sent, so that the first recorded command below belongs to the
    // page.
    TakeCommands();
    Action("actionManual")->trigger();
    EXPECT_DOUBLE_EQ(m_tool.FilterRecord().TM, 500);
    EXPECT_DOUBLE_EQ(m_tool.FilterRecord().KP, 6.375);
    EXPECT_DOUBLE_EQ(m_tool.AdvancePage()->GetAdvanceSetting().TM, 500);
    EXPECT_DOUBLE_EQ(m_tool.ManualPanel()->Gains().KP, 6.375);
    const QList<QByteArray> sent = TakeCommands();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QByteArray("MG_TM\r"));
    EXPECT_FALSE(sent.contains("MG_ZPA\r"));  // not a ceramic controller
    // The filter values are there as soon as the action returns, but the labels arrive later
    // through the event loop. The record was emptied above, so this waits for a request sent after
    // that.
    EXPECT_TRUE(WaitWithEvents([this] { return Received("LL\r"); }, 5000));
    // The labels, cut at '=' and trimmed; the page offers those of '#'.
    auto* labels = m_tool.ProfilePage()->findChild<QComboBox*>(QStringLiteral("ComboLabel"));
    ASSERT_NE(labels, nullptr);
    // Two labels make a count of 3, because entry 0 is not one of them; Move1 starts at index 1.
    EXPECT_TRUE(WaitWithEvents([labels] { return labels->count() == 3; }, 5000));
    ASSERT_EQ(labels->count(), 3);
    EXPECT_EQ(labels->itemText(1), QStringLiteral("Move1"));
    EXPECT_EQ(labels->itemText(2), QStringLiteral("Move2"));
}

TEST_F(ToolTunerTest, UntunableModelSendsNoLabelRequest)
{
    Connect("ZEB-Q400");
    // The absence of a request can only be seen by waiting, here for 1.5 seconds with events
    // running.
    RunEventsFor(1500);
    EXPECT_FALSE(Received("LL\r"));
}

TEST_F(ToolTunerTest, AFailedFilterReadRefreshesNeitherPage)
{
    Connect("VXR2040");
    Answer("MG_KDA\r", "?");
    // The answer is arranged before the trigger, because the message box opens inside it and would
    // block the test.
    m_modals.AnswerWithButton(QStringLiteral("OK"));
    Action("actionManual")->trigger();
    ASSERT_EQ(m_modals.Records().size(), 1);
    EXPECT_EQ(m_modals.Records().first().title, QStringLiteral("Command: MG_KDA"));
    EXPECT_DOUBLE_EQ(m_tool.FilterRecord().KP, 1);  // read before the failure
    // KP had already reached the record as 1 when KD failed, but the panel still shows 0: the
    // pages are refreshed only after a complete read.
    EXPECT_DOUBLE_EQ(m_tool.ManualPanel()->Gains().KP, 0);
}

TEST_F(ToolTunerTest, ALockHeldByAnotherToolOutlivesTheTunersStops)
{
    Connect("VXR2040");
    RecordingTool other;
    other.SetClient(&m_client, &m_worker);
    // The lock is a signal on the shared client, not a state of one tool, so the tuner could lift
    // it for everyone. Stopping or closing without a run of its own must not do that.
    emit m_client.FireRequestEnableCmd(false);  // another tool's transfer
    EXPECT_FALSE(other.CmdEnabledFlag());
    m_tool.OnStopTune();
    m_tool.close();  // the three idle panels end their runs
    // Lets queued signals arrive, so that a late unlock would show in the flag.
    QCoreApplication::processEvents();
    EXPECT_FALSE(other.CmdEnabledFlag());
    other.SetClient(nullptr, nullptr);
}

TEST_F(ToolTunerTest, HelpAndPreferences)
{
    QSignalSpy preferences(&m_tool, &CTervoTool::FireRequestPropertyWindow);
    Action("actionPreference")->trigger();
    ASSERT_EQ(preferences.size(), 1);
    EXPECT_EQ(preferences.first().at(0).toInt(), 9);
}

// Saves from one window and restores into a second one, whose values can therefore come only from
// the settings.
TEST_F(ToolTunerTest, SettingsRoundTrip)
{
    ConnectionEntry entry;
    const QList<ConnectionEntry> entries = {entry};
    Action("actionCurveFollower")->trigger();
    TunerProfileSetting profile;
    profile.StepAmp = 1200;
    profile.SinFreq = 7;
    profile.TimeTotal = 400;
    m_tool.ProfilePage()->SetProfileSetting(profile);
    m_tool.SaveWindowSettings(kProfile, 0, entries, true);
    EXPECT_EQ(m_tool.ProfilePage()->ProfileName(), kProfile);
    {
        SettingsAccess settings;
        // Window index 0 is stored under Windows/1: the groups count from 1.
        settings.beginGroup(kProfile + QStringLiteral("/Tuner/Windows/1"));
        EXPECT_EQ(settings.value(QStringLiteral("TunerType")).toInt(), 3);
        EXPECT_EQ(settings.value(QStringLiteral("ProfileType")).toInt(), 1);
        EXPECT_EQ(settings.value(QStringLiteral("ProfileStepAmp")).toInt(), 1200);
        EXPECT_EQ(settings.value(QStringLiteral("ProfileSinFreq")).toInt(), 7);
        EXPECT_DOUBLE_EQ(settings.value(QStringLiteral("ProfileTimeTotal")).toDouble(), 400);
        EXPECT_TRUE(settings.contains(QStringLiteral("ProfileCustomFile")));
    }
    ToolTuner restored;
    restored.RestoreWindowSettings(kProfile, 0, entries, true);
    EXPECT_EQ(restored.ProfilePage()->ProfileName(), kProfile);
    EXPECT_EQ(restored.CurrentPage(), 3);
    const TunerProfileSetting read = restored.ProfilePage()->GetProfileSetting(ControllerInfo());
    EXPECT_EQ(read.StepAmp, 1200u);
    EXPECT_EQ(read.SinFreq, 7u);
    EXPECT_DOUBLE_EQ(read.TimeTotal, 400);
}

// A raw TunerType as found in the settings, and the page that must be current after restoring it.
struct RestoreCase {
    int stored;
    int page;
};

TEST_F(ToolTunerTest, RestoredPageAsTable)
{
    ConnectionEntry entry;
    // Pages run from 0 to 4. Stored numbers outside that range, 7 and -1, lead to the home page
    // instead of being used as an index.
    const RestoreCase cases[] = {{7, 0}, {-1, 0}, {4, 4}, {2, 2}};
    for (const RestoreCase& test : cases) {
        {
            SettingsAccess settings;
            settings.beginGroup(kProfile + QStringLiteral("/Tuner/Windows/1"));
            settings.setValue(QStringLiteral("TunerType"), test.stored);
            // The group is closed first because the next key is given with its full path; inside
            // the group it would end up below Windows/1.
            settings.endGroup();
            settings.setValue(kProfile + QStringLiteral("/Tuner/Windows/size"), 1);
            // Written out before the window reads the settings through its own access.
            settings.sync();
        }
        m_tool.RestoreWindowSettings(kProfile, 0, {entry}, true);
        EXPECT_EQ(m_tool.CurrentPage(), test.page) << test.stored;
    }
}

}  // namespace
