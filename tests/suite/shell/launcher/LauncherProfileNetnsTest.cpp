// Profile save and load of the launcher against the simulated controller in a private
// network namespace, in a settings sandbox.

#include "support/suite/endtoend/LauncherFixture.h"

#include "settings/ProfileFolders.h"
#include "settings/ProfileNames.h"
#include "settings/SettingsAccess.h"
#include "settings/ToolSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Saves the launcher's pages and tools as profiles, loads them again and compares pages,
// connections and settings keys with what was saved. The tests call the launcher's own save and
// load handlers, then look both at the live pages and at the settings file through a newly opened
// SettingsAccess. Connections come up asynchronously, so a test runs events until the state it
// expects arrives. Objects that are due for deferred deletion go away only once those events are
// delivered, which two tests do by hand.
const QString kLab = QStringLiteral("Lab");
const QString kSimTcp = QString::fromLatin1(kSimConnection);

class LauncherProfileTest : public LauncherFixture
{
protected:
    // A page without a dashboard counts as not connected, so the check can be polled while pages
    // are being replaced.
    bool Connected(int page) const
    {
        WidgetTervoDashBoard* dashboard = launcher->Page(page);
        return dashboard && dashboard->GetClient()->IsConnected();
    }
    // Connects one page to the simulator and returns once it is usable. A failed wait leaves only
    // this helper, and the message names the page.
    void ConnectPage(int page)
    {
        launcher->Page(page)->Connect(kSimTcp, false);
        // Connected once the page has read the controller's description.
        ASSERT_TRUE(WaitWithEvents(
            [&] { return !launcher->Page(page)->GetConnectionStatus().connection.isEmpty(); },
            kAnswerWaitMs))
            << page;
    }
    // The ids of all current pages, as a set, because only membership matters when the pages
    // before and after a load are compared.
    QSet<int> Windows() const
    {
        QSet<int> windows;
        for (int page = 0; page < launcher->PageCount(); ++page)
            windows << Window(page);
        return windows;
    }
    // The folder in the sandbox's home that a load is expected to fall back to when the profile's
    // own default folder cannot be used.
    QString Documents() const
    {
        return QDir(sandbox->Root()).filePath(QStringLiteral("home/Documents/TervoSuite"));
    }
};

TEST_F(LauncherProfileTest, ThreeConnectedPagesComeBackAsNewPagesConnectedOrNot)
{
    AddPage();
    AddPage();
    for (int page = 0; page < 3; ++page)
        ConnectPage(page);
    // The tool goes on the middle page, so a load that put it on the first or last page would be
    // noticed.
    StartTool(ToolKindTerminal, 1);
    launcher->OnSaveProfile(kLab);
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("TervoSuite 1.0.3.1059 - Lab Profile"));
    EXPECT_EQ(ProfileConnections(kLab), (QStringList{kSimTcp, kSimTcp, kSimTcp}));

    // Taken before the load, since Window() afterwards gives the ids of the new pages.
    QSet<int> saved = Windows();
    launcher->OnLoadProfile(kLab, ProfileConnections(kLab));
    ASSERT_EQ(launcher->PageCount(), 3);
    EXPECT_FALSE(Windows().intersects(saved)) << "new pages, new window ids";
    for (int page = 0; page < 3; ++page)
        EXPECT_TRUE(WaitWithEvents([&] { return Connected(page); }, kAnswerWaitMs)) << page;
    EXPECT_TRUE(launcher->Container(ToolKindTerminal)->isVisible());
    // Window(1) is the new id here, so the tool is found only if the load tied it to the page's
    // position and not to the id it was saved with.
    EXPECT_TRUE(launcher->Container(ToolKindTerminal)->DockedTool(Window(1)))
        << "the tool window of page 2";

    SetProfileAutoLoad(kLab, false);
    // The connection list is empty this time, so the three pages cannot come from that argument;
    // with auto-load off they have to stay disconnected.
    launcher->OnLoadProfile(kLab, {});
    ASSERT_EQ(launcher->PageCount(), 3);
    // A connection that must not happen cannot be waited for, so events run for a while to give a
    // wrong attempt the time to show.
    RunEventsFor(200);
    for (int page = 0; page < 3; ++page)
        EXPECT_FALSE(Connected(page)) << page;
}

TEST_F(LauncherProfileTest, NextStartLoadsTheDefaultProfileItSaved)
{
    AddPage();
    // Only the second page is connected, so the next start has to restore a connected and a
    // disconnected page, each in its place.
    ConnectPage(1);
    launcher->OnSaveProfile(launcher->CurrentProfile());
    launcher.reset();
    // No event loop runs between the two launchers, so what the first one left for deferred
    // deletion is destroyed here, before the second is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The constructor is given no profile name; the launcher has to find the saved one by itself.
    launcher = std::make_unique<MainLauncher>();
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("TervoSuite 1.0.3.1059 - Default Profile"));
    ASSERT_EQ(launcher->PageCount(), 2);
    EXPECT_TRUE(WaitWithEvents([&] { return Connected(1); }, kAnswerWaitMs));
    EXPECT_FALSE(Connected(0));
}

TEST_F(LauncherProfileTest, ProfileWithoutConnectionsKeepsOneDisconnectedPage)
{
    AddPage();
    ConnectPage(1);
    // Auto-load is on, so it is the lack of connections that leaves the page disconnected.
    SetProfileAutoLoad(QStringLiteral("Empty"), true);
    launcher->OnLoadProfile(QStringLiteral("Empty"), {});
    ASSERT_EQ(launcher->PageCount(), 1);
    EXPECT_FALSE(Connected(0));
    // The one page and the "+" tab.
    EXPECT_EQ(launcher->TabBar()->count(), 2);
}

TEST_F(LauncherProfileTest, UnwritableDefaultFolderIsReplacedAndTheUsersFilesStay)
{
    ToolSettings settings = LoadToolSettings(kLab);
    // Nothing here creates this folder or its parent.
    settings.DefaultFolder = QDir(sandbox->Root()).filePath(QStringLiteral("gone/away"));
    SaveToolSettings(kLab, settings);
    launcher->OnLoadProfile(kLab, {});
    // Read back from the settings, so the replacement has been stored in the profile and not just
    // used for this load.
    EXPECT_EQ(LoadToolSettings(kLab).DefaultFolder, Documents());

    QFile own(QDir(Documents()).filePath(QStringLiteral("test.tmp")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own");
    own.close();
    launcher->OnLoadProfile(kLab, {});
    EXPECT_TRUE(QFileInfo::exists(own.fileName()));
    // Exactly this one file: the load has neither removed it nor left one of its own beside it.
    EXPECT_EQ(QDir(Documents()).entryList(QDir::Files), QStringList{QStringLiteral("test.tmp")});
}

// A load hides the containers before it closes the old pages, so a hidden container answers
// for its tools; a tool that still refuses when its page goes is closed all the same, never
// left behind with the closed page's client.
TEST_F(LauncherProfileTest, RefusingToolDoesNotHoldUpALoad)
{
    AddPage();
    // Saved while no editor is open, so the load has no reason to bring one back.
    launcher->OnSaveProfile(kLab);
    RecordingTool* editor = StartTool(ToolKindEditor, 0);
    ASSERT_TRUE(editor);
    editor->SetRefuseHide(true);
    // The guarded pointer turns null when the tool is destroyed; the plain one is only compared
    // after the load, never followed.
    QPointer<RecordingTool> watched = editor;

    launcher->OnLoadProfile(kLab, ProfileConnections(kLab));
    ASSERT_EQ(launcher->PageCount(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "dropped with its page";
    for (int page = 0; page < launcher->PageCount(); ++page)
        EXPECT_FALSE(launcher->Container(ToolKindEditor)->DockedTool(Window(page)) == editor);
}

TEST_F(LauncherProfileTest, SavingUnderANewNameCopiesTheCurrentProfile)
{
    QString current = launcher->CurrentProfile();
    ToolSettings settings = LoadToolSettings(current);
    settings.MessageRate = 123;
    SaveToolSettings(current, settings);
    SetProfileAutoLoad(current, false);
    SetLastProgram(current, QStringLiteral("/work/programs/"));
    {
        SettingsAccess file;
        // A key that stands under the new name already and that the current profile lacks. Saving
        // has to clear the old group before it copies, or the two profiles would mix.
        file.setValue(QStringLiteral("Copy/Stale"), 1);
        file.sync();
    }
    launcher->OnSaveProfile(QStringLiteral("Copy"));
    EXPECT_EQ(launcher->CurrentProfile(), QStringLiteral("Copy"));
    EXPECT_EQ(LoadToolSettings(QStringLiteral("Copy")).MessageRate, 123);
    EXPECT_FALSE(ProfileAutoLoad(QStringLiteral("Copy")));
    EXPECT_EQ(LastProgram(QStringLiteral("Copy")), QStringLiteral("/work/programs/"));
    SettingsAccess file;
    EXPECT_FALSE(file.contains(QStringLiteral("Copy/Stale")));
    EXPECT_TRUE(file.contains(QStringLiteral("Default/AutoLoad"))) << "the old profile stays";
}

TEST_F(LauncherProfileTest, SavingTheEmptyNameSavesTheDefaultProfileOnly)
{
    {
        SettingsAccess file;
        // A key outside any profile. An empty name taken literally as a key prefix could reach it,
        // so it has to survive the save.
        file.setValue(QStringLiteral("Bookmark/Bench/Connection"),
                      QStringLiteral("eth:tcp:10.0.0.9:23"));
        file.sync();
    }
    launcher->OnSaveProfile(QString());
    SettingsAccess file;
    EXPECT_TRUE(file.contains(QStringLiteral("Bookmark/Bench/Connection")));
    EXPECT_TRUE(file.contains(QStringLiteral("Default/LaunchBarGeometry")));
}

TEST_F(LauncherProfileTest, LauncherUsedLastIsSavedAsNone)
{
    StartTool(ToolKindTerminal, 0);
    // Makes the launcher, not the terminal just started, the window used last.
    launcher->OnMainWindowActivate();
    launcher->OnSaveProfile(kLab);
    SettingsAccess file;
    EXPECT_EQ(file.value(QStringLiteral("Lab/LastActiveTool")).toString(), QStringLiteral("None"));
    launcher->OnLoadProfile(kLab, {});
    EXPECT_EQ(launcher->LastActiveToolKind(), ToolKindNone);
}

}  // namespace
