// The tool base class through the recording tool, offscreen and in a settings sandbox.

#include "client/channel/CTervoClient.h"
#include "framework/ChannelRecord.h"
#include "framework/ToolBlank.h"

#include "support/suite/framework/ModalAnswerer.h"
#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Receives the URLs the tool hands to the desktop, so no browser or mail program opens.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The handler is looked up by its name as text, so OnUrl has to stay a slot of a Q_OBJECT
    // class; a rename would not be caught by the compiler.
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "OnUrl");
    }
    // URL handlers are registered for the whole process, so the three schemes are given back when
    // the catcher goes out of scope.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;
public slots:
    void OnUrl(const QUrl& url) { urls.append(url); }
};

class CTervoToolWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetApplication(); }

    // Counts entries equal to the whole text, not those that merely contain it.
    int Count(const QString& entry) const { return m_tool.log.count(entry); }

    // Declared before the tool, so the sandbox is in place when the tool is built and is still
    // there when the tool is destroyed.
    ProfileSandbox m_sandbox;
    RecordingTool m_tool;
};

TEST_F(CTervoToolWidgetTest, StartsDisconnectedWithCommandsEnabledDockedAndUnseen)
{
    EXPECT_FALSE(m_tool.Connected());
    EXPECT_TRUE(m_tool.CmdEnabledFlag());
    EXPECT_FALSE(m_tool.Floating());
    EXPECT_EQ(m_tool.GetViewState(), 0);
    EXPECT_EQ(m_tool.GetConnectionStatus().window, -1);
    // The enable flag is on, yet commands stay off: the flag does not suffice without a client.
    EXPECT_FALSE(m_tool.IsCmdEnabled());
    EXPECT_FALSE(m_tool.IsSerialConnection());
    ToolBlank blank(9);
    EXPECT_EQ(blank.GetToolKind(), 9);
    EXPECT_EQ(blank.windowTitle(), QStringLiteral("MainWindow"));
}

// A second SetClient with the same client must replace the first one's connections. If they piled
// up, one emitted signal would be logged twice and the exact comparisons below would fail.
TEST_F(CTervoToolWidgetTest, SetClientTwiceConnectsEachSignalOnce)
{
    CTervoClient client(true);
    m_tool.SetClient(&client, nullptr);
    m_tool.SetClient(&client, nullptr);
    EXPECT_EQ(Count(QStringLiteral("SetConnected(false)")), 2);  // each SetClient ends with it

    m_tool.log.clear();
    // Emitted by hand on a client that never connected. The logged value is still false, so the
    // signal's arrival alone does not make the tool connected.
    emit client.ChannelConnected();
    EXPECT_EQ(m_tool.log, QStringList({QStringLiteral("SetConnected(false)"),
                                       QStringLiteral("UpdateEnableState")}));
    m_tool.log.clear();
    emit client.ChannelShutdown();
    // Counts one entry instead of comparing the whole log, which leaves open what else a shutdown
    // logs.
    EXPECT_EQ(Count(QStringLiteral("SetConnected(false)")), 1);
    m_tool.log.clear();
    emit client.FireRequestEnableCmd(false);
    EXPECT_EQ(m_tool.log, QStringList{QStringLiteral("UpdateEnableState")});
    EXPECT_FALSE(m_tool.CmdEnabledFlag());
}

// Passing null still runs SetConnected(false) once, so the tool's state is brought up to date.
// After that the old client is alive but no longer heard: its request to disable commands leaves
// the flag true.
TEST_F(CTervoToolWidgetTest, SetClientNullDropsTheOldConnections)
{
    CTervoClient client(true);
    m_tool.SetClient(&client, nullptr);
    m_tool.log.clear();
    m_tool.SetClient(nullptr, nullptr);
    EXPECT_EQ(Count(QStringLiteral("SetConnected(false)")), 1);
    EXPECT_EQ(m_tool.Client(), nullptr);
    m_tool.log.clear();
    emit client.ChannelConnected();
    emit client.FireRequestEnableCmd(false);
    EXPECT_TRUE(m_tool.log.isEmpty());
    EXPECT_TRUE(m_tool.CmdEnabledFlag());
}

// The comparison is with the code set of the previous call: vxr, vxr, rio, rio gives true, false,
// true, false. The loaded flag is set by each of these calls, even when the code set is the same,
// and stays set until the reload clears it.
TEST_F(CTervoToolWidgetTest, DeviceInfoNotesWhetherTheCodeSetChanged)
{
    const struct {
        const char* codeSet;
        bool changed;
    } steps[] = {{"vxr", true}, {"vxr", false}, {"rio", true}, {"rio", false}};
    for (const auto& step : steps) {
        CommandNameSet names;
        names.codeSet = QLatin1String(step.codeSet);
        m_tool.SetDeviceInfo(ControllerInfo(), names);
        EXPECT_EQ(m_tool.CommandSetChanged(), step.changed) << step.codeSet;
        EXPECT_TRUE(m_tool.DeviceInfoLoaded());
    }
    m_tool.CallReloadCurrentDeviceInfo();
    EXPECT_FALSE(m_tool.DeviceInfoLoaded());
}

// A docked tool stores the status but keeps its title. A floating one joins tool name, status text
// and revision, and the comma before the revision is added even when there is none. That is why
// the first expected title ends in a comma and a space, while Rev 1.0c completes the second.
TEST_F(CTervoToolWidgetTest, AFloatingToolIsRetitledWithTheCommaStandingAlone)
{
    ConnectionStatus status;
    status.window = 3;
    status.status = QStringLiteral("VXR7040, 127.0.0.2, 12345");
    m_tool.setWindowTitle(QStringLiteral("docked"));
    m_tool.SetConnectionInfo(status);
    EXPECT_EQ(m_tool.windowTitle(), QStringLiteral("docked"));
    EXPECT_EQ(m_tool.GetConnectionStatus().window, 3);

    m_tool.SetFloating(true);
    m_tool.SetConnectionInfo(status);
    EXPECT_EQ(m_tool.windowTitle(), QStringLiteral("Terminal - VXR7040, 127.0.0.2, 12345, "));
    status.revision = QStringLiteral("Rev 1.0c");
    m_tool.SetConnectionInfo(status);
    EXPECT_EQ(m_tool.windowTitle(),
              QStringLiteral("Terminal - VXR7040, 127.0.0.2, 12345, Rev 1.0c"));
}

// State 2 is the hide request. When the tool refuses, SetViewState returns false and the state
// stays at 1, so a caller has to check the result before it treats the tool as hidden.
TEST_F(CTervoToolWidgetTest, ARefusedHideKeepsTheViewState)
{
    EXPECT_TRUE(m_tool.SetViewState(1));
    m_tool.SetRefuseHide(true);
    EXPECT_FALSE(m_tool.SetViewState(2));
    EXPECT_EQ(m_tool.GetViewState(), 1);
    m_tool.SetRefuseHide(false);
    EXPECT_TRUE(m_tool.SetViewState(2));
    EXPECT_EQ(m_tool.GetViewState(), 2);
}

// With the last argument false, saving and restoring both leave the settings file alone but still
// replace the remembered group, index and window list. The file is compared byte by byte, so even
// a rewrite with a different layout would fail.
TEST_F(CTervoToolWidgetTest, SavingWithoutWriteLeavesTheFileAndRemembersTheCall)
{
    m_sandbox.WriteSettings("[Lab]\nAutoLoad=true\n");
    const QByteArray before = m_sandbox.SettingsBytes();
    const QList<ConnectionEntry> entries = {
        ConnectionEntry{4, 0, QStringLiteral("eth:tcp:127.0.0.2:23"), QString()}};
    m_tool.SaveWindowSettings(QStringLiteral("Lab"), 2, entries, false);
    EXPECT_EQ(m_sandbox.SettingsBytes(), before);
    EXPECT_EQ(m_tool.SettingsGroup(), QStringLiteral("Lab"));
    EXPECT_EQ(m_tool.WindowIndex(), 2);
    ASSERT_EQ(m_tool.WindowList().size(), 1);
    EXPECT_EQ(m_tool.WindowList().first().window, 4);

    // The empty list replaces the remembered one; the earlier entry for window 4 is not kept.
    m_tool.RestoreWindowSettings(QStringLiteral("Other"), 0, {}, false);
    EXPECT_EQ(m_sandbox.SettingsBytes(), before);
    EXPECT_EQ(m_tool.SettingsGroup(), QStringLiteral("Other"));
    EXPECT_TRUE(m_tool.WindowList().isEmpty());
}

// QSettings numbers array elements from 1 in the file, so window index 1 is stored under
// Windows/2. The size key holds the number of entries passed in, here 3, although just one element
// is written by this call.
TEST_F(CTervoToolWidgetTest, AGeometryIsSavedInItsArrayElementAndRestored)
{
    const QList<ConnectionEntry> entries = {ConnectionEntry(), ConnectionEntry(),
                                            ConnectionEntry()};
    m_tool.setGeometry(120, 90, 333, 222);
    m_tool.SaveWindowSettings(QStringLiteral("Lab"), 1, entries, true);

    QSettings file(m_sandbox.SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Lab/Terminal/Windows/size")).toInt(), 3);
    EXPECT_TRUE(file.contains(QStringLiteral("Lab/Terminal/Windows/2/WindowGeometry")));
    EXPECT_TRUE(file.contains(QStringLiteral("Lab/Terminal/Windows/2/WindowState")));

    RecordingTool restored;
    // Starts from another geometry, so the match below can only come from the file.
    restored.setGeometry(10, 10, 100, 100);
    restored.RestoreWindowSettings(QStringLiteral("Lab"), 1, entries, true);
    EXPECT_EQ(restored.geometry(), QRect(120, 90, 333, 222));

    RecordingTool untouched;
    untouched.setGeometry(10, 10, 100, 100);
    // Index 0 maps to element 1, which has no keys; missing values must leave the window where it
    // is.
    untouched.RestoreWindowSettings(QStringLiteral("Lab"), 0, entries, true);  // no keys there
    EXPECT_EQ(untouched.geometry(), QRect(10, 10, 100, 100));
}

// A docked tool closes silently. A floating one emits FireCloseTool with itself as the argument,
// which tells the receiver which tool is meant.
TEST_F(CTervoToolWidgetTest, OnlyAFloatingToolAsksToBeClosedWhenItsWindowCloses)
{
    QSignalSpy closeRequests(&m_tool, &CTervoTool::FireCloseTool);
    m_tool.show();
    m_tool.close();
    EXPECT_EQ(closeRequests.count(), 0);
    m_tool.SetFloating(true);
    m_tool.show();
    m_tool.close();
    ASSERT_EQ(closeRequests.count(), 1);
    EXPECT_EQ(closeRequests.first().first().value<QWidget*>(), &m_tool);
}

// The tool is docked here, and Exit still asks for the close. Unlike the window's close event, the
// action does not depend on the floating state.
TEST_F(CTervoToolWidgetTest, SharedActionsSignalTheContainer)
{
    QSignalSpy closeRequests(&m_tool, &CTervoTool::FireCloseTool);
    QSignalSpy redockRequests(&m_tool, &CTervoTool::FireRedockFloatTool);
    m_tool.on_actionExit_triggered();
    m_tool.OnRedockTool();
    EXPECT_EQ(closeRequests.count(), 1);
    EXPECT_EQ(redockRequests.count(), 1);
}

TEST_F(CTervoToolWidgetTest, TheMakersAddressesGoToTheDesktop)
{
    // Has to exist before the actions run, or the URLs would go to the real desktop. The list
    // keeps the order of the calls, which the indexes below rely on.
    UrlCatcher catcher;
    m_tool.on_actionProvideFeedback_triggered();
    m_tool.on_actionMainWebPage_triggered();
    m_tool.on_actionEmailSupport_triggered();
    ASSERT_EQ(catcher.urls.size(), 3);
    EXPECT_EQ(catcher.urls.at(0),
              QUrl(QStringLiteral("https://www.tervo.example/feedback?version=1.0.3.1059")));
    EXPECT_EQ(catcher.urls.at(1), QUrl(QStringLiteral("https://www.tervo.example/")));
    EXPECT_EQ(catcher.urls.at(2).scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(catcher.urls.at(2).path(), QStringLiteral("support@tervo.example"));
    // Decoded fully, so the comparison does not depend on how the space in the subject was
    // escaped.
    EXPECT_EQ(
        QUrlQuery(catcher.urls.at(2)).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("TervoSuite 1.0.3.1059"));
}

TEST_F(CTervoToolWidgetTest, AboutShowsTheModalAboutBox)
{
    ModalAnswerer answerer;
    // Set up before the action, because the modal box holds up on_actionAbout_triggered() until
    // something closes it.
    answerer.AnswerWithButton(QStringLiteral("Close"));
    m_tool.on_actionAbout_triggered();
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().className, QStringLiteral("DialogAbout"));
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("About"));
}

// BeginWindowDrag shows the tool and centres it horizontally on the cursor. With a frame 200 wide
// and the cursor at (300, 200) the window starts at (200, 200); moving the cursor to (350, 260)
// shifts it by (50, 60) to (250, 260).
TEST_F(CTervoToolWidgetTest, ADraggedWindowHangsUnderTheCursorUntilRelease)
{
    m_tool.resize(200, 100);
    m_tool.SetFloating(true);
    // Read after the resize, since the expected start position is derived from this width.
    const int frameWidth = m_tool.frameGeometry().width();
    m_tool.BeginWindowDrag(QPoint(300, 200));
    EXPECT_TRUE(m_tool.Dragging());
    EXPECT_TRUE(m_tool.isVisible());
    // No window manager: the title bar has no height.
    const QPoint start(300 - frameWidth / 2, 200);
    EXPECT_EQ(m_tool.pos(), start);

    // The local position stays (0, 0) in these events; the global one carries the movement.
    QMouseEvent move(QEvent::MouseMove, QPointF(0, 0), QPointF(350, 260), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so an event on the stack can be sent
    // again after the release.
    QCoreApplication::sendEvent(&m_tool, &move);
    EXPECT_EQ(m_tool.pos(), start + QPoint(50, 60));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), QPointF(350, 260),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_tool, &release);
    EXPECT_FALSE(m_tool.Dragging());
    const QPoint resting = m_tool.pos();
    QCoreApplication::sendEvent(&m_tool, &move);
    EXPECT_EQ(m_tool.pos(), resting);
    m_tool.hide();
}

TEST(ChannelRecordTest, DefaultsAndBorrowedPointers)
{
    // This test has no fixture, so it sets up the application itself.
    EnsureWidgetApplication();
    const ChannelRecord empty;
    EXPECT_EQ(empty.status.window, -1);
    EXPECT_EQ(empty.status.status, QStringLiteral("Disconnected"));
    EXPECT_EQ(empty.client, nullptr);
    EXPECT_EQ(empty.worker, nullptr);
    EXPECT_FALSE(empty.commandEnabled);
    EXPECT_TRUE(empty.commandNames.codeSet.isEmpty());
    EXPECT_EQ(empty.controller.maxProgLine, ControllerInfo().maxProgLine);

    CTervoClient client(true);
    QPointer<CTervoClient> watched(&client);
    {
        // The inner scope destroys the list, its copy and the record while the client lives on.
        // The QPointer would turn null if one of them deleted the client, so it shows that the
        // record borrows the pointer and does not own it.
        QList<ChannelRecord> records;
        ChannelRecord record;
        record.client = &client;
        record.status.window = 2;
        records.append(record);
        const QList<ChannelRecord> copy = records;
        EXPECT_EQ(copy.first().client, &client);
    }
    EXPECT_FALSE(watched.isNull());
    EXPECT_FALSE(client.IsConnected());
}

}  // namespace

#include "CTervoToolWidgetTest.moc"
