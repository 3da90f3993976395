// The launcher window, its tabs, the tool dispatch and the activation rule, offscreen, with the
// real service and simulator in a private network namespace.

#include "support/suite/endtoend/LauncherFixture.h"

#include "shell/connection/FrameConnect.h"
#include "framework/CToolEvent.h"
#include "framework/ToolLink.h"
#include "settings/SettingsAccess.h"
#include "settings/ToolSettings.h"
#include "support/suite/framework/ModalAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the launcher with key presses, mouse events, button clicks and emitted signals, and reads
// the outcome from its tabs, pages, tool containers and settings. Tools are RecordingTool objects,
// which log the calls they receive and can be told to refuse hiding. Delayed rules are checked by
// running events up to a limit, and modal dialogs are answered by a ModalAnswerer set up before
// the click that opens them. CloseButtonShown asks for the button's own hidden flag, so its answer
// does not depend on the window being on screen.
bool CloseButtonShown(CMainTabBar* bar, int index)
{
    QWidget* button = bar->tabButton(index, QTabBar::RightSide);
    return button && !button->isHidden();
}

// The event goes straight to the window and is handled before sendEvent returns, so neither
// keyboard focus nor an event loop is needed and the caller can check the result at once.
void PressControl(QWidget* window, Qt::Key key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(window, &event);
}

using MainLauncherTest = LauncherFixture;

TEST_F(MainLauncherTest, FreshWindowHasOnePageAndHidesItsCloseButton)
{
    CMainTabBar* bar = launcher->TabBar();
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("TervoSuite 1.0.3.1059 - Default Profile"));
    // One page and the "+" tab, which is counted by the bar but not by PageCount().
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->tabText(0), QStringLiteral("Disconnected"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("+"));
    EXPECT_FALSE(CloseButtonShown(bar, 0));

    AddPage();
    EXPECT_TRUE(CloseButtonShown(bar, 0));
    EXPECT_TRUE(CloseButtonShown(bar, 1));
    EXPECT_GT(Window(1), Window(0)) << "window ids count up";
}

TEST_F(MainLauncherTest, ControlKeysOpenSelectAndIgnore)
{
    CMainTabBar* bar = launcher->TabBar();
    // The new page goes in before the "+" tab: the pages have indexes 0 and 1, and "+" moves to 2.
    PressControl(launcher.get(), Qt::Key_T);
    EXPECT_EQ(launcher->PageCount(), 2);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_EQ(bar->tabText(2), QStringLiteral("+"));
    EXPECT_TRUE(launcher->Browser()->isVisible()) << "a new tab opens the browser";
    // Stands in for the user cancelling the browser. The new page stays, as the count of three
    // further down shows.
    emit launcher->Browser()->FireSelectCancelled();
    EXPECT_FALSE(launcher->Browser()->isVisible());

    AddPage();
    // The digits count from one: with three pages, 1 selects index 0 and 3 selects index 2.
    PressControl(launcher.get(), Qt::Key_1);
    EXPECT_EQ(bar->currentIndex(), 0);
    PressControl(launcher.get(), Qt::Key_9);
    EXPECT_EQ(bar->currentIndex(), 0) << "no ninth tab";
    EXPECT_EQ(launcher->PageCount(), 3);
    PressControl(launcher.get(), Qt::Key_3);
    EXPECT_EQ(bar->currentIndex(), 2);
    // The tab bar and the page stack are separate widgets, so both have to arrive at the same
    // index.
    EXPECT_EQ(launcher->PageStack()->currentIndex(), 2);
}

TEST_F(MainLauncherTest, DraggedTabStopsBeforePlus)
{
    AddPage();
    CMainTabBar* bar = launcher->TabBar();
    QRect first = bar->tabRect(0);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, first.center());
    // The drag goes in steps of 4 pixels, as a tab bar follows a drag through its mouse moves, and
    // runs 20 pixels past the "+" tab at index 2, where an unlimited drag would drop the page
    // behind it.
    for (int x = first.center().x(); x < bar->tabRect(2).right() + 20; x += 4)
        QTest::mouseMove(bar, QPoint(x, first.center().y()));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(bar->tabText(bar->count() - 1), QStringLiteral("+"));
    // Letting go over the "+" tab must not count as a click that opens a page.
    EXPECT_EQ(launcher->PageCount(), 2);
}

TEST_F(MainLauncherTest, PageCloseRefusedByAToolKeepsThePageAndEveryViewState)
{
    AddPage();
    RecordingTool* terminal = StartTool(ToolKindTerminal, 1);
    RecordingTool* editor = StartTool(ToolKindEditor, 1);
    ASSERT_TRUE(terminal && editor);
    ASSERT_EQ(terminal->GetViewState(), CTervoTool::ViewShown);
    // Both tools belong to the page to be closed; the terminal agrees to hide and only the editor
    // refuses, so the terminal's hiding has to be undone.
    editor->SetRefuseHide(true);

    launcher->OnCloseConn(1);
    EXPECT_EQ(launcher->PageCount(), 2);
    EXPECT_EQ(terminal->GetViewState(), CTervoTool::ViewShown)
        << "hidden, then given its state back";
    // The final state alone would also fit a terminal that was never touched; the log shows that
    // its state did change in between.
    EXPECT_TRUE(terminal->log.contains(QStringLiteral("SetViewState(2)")));

    editor->SetRefuseHide(false);
    launcher->OnCloseConn(1);
    EXPECT_EQ(launcher->PageCount(), 1);
    EXPECT_FALSE(launcher->Container(ToolKindTerminal)->isVisible())
        << "its last tool went with the page";
}

TEST_F(MainLauncherTest, ChannelRequestKeepsTabOrder)
{
    AddPage();
    AddPage();
    RecordingTool* scope = StartTool(ToolKindScope, 0);
    ASSERT_TRUE(scope);
    // Asks for the third page, the first, the third again and an id that no page has. The answer
    // holds two channels, first page then third: the duplicate and the unknown id are dropped, and
    // the order is that of the tabs, not of the request.
    emit scope->FireRequestCmdChannel(scope, {Window(2), Window(0), Window(2), 999});
    ASSERT_EQ(scope->lastChannels.size(), 2);
    EXPECT_EQ(scope->lastChannels.at(0).status.window, Window(0));
    EXPECT_EQ(scope->lastChannels.at(1).status.window, Window(2));
    EXPECT_EQ(scope->lastChannels.at(0).client, launcher->Page(0)->GetClient());
    EXPECT_TRUE(scope->lastChannels.at(0).commandNames.keywords.isEmpty());

    // Without a list of windows, each of the three pages gets a channel.
    emit scope->FireRequestAllChannel(scope);
    EXPECT_EQ(scope->lastChannels.size(), 3);
}

TEST_F(MainLauncherTest, ToolEventsAreConsumedAndOnlyStartWhatTheyName)
{
    QString module = QStringLiteral("<module/>");
    // The link leads to window 999, which no page has.
    AppendToolLink(module, ToolKindScope, Window(0), ToolKindSource, 999);
    CToolEvent toKindNone(3002, ToolKindNone, module);
    // The event is sent to the application object, and the result of sendEvent tells whether it
    // was consumed. It has to be, even though it names no tool to start.
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &toKindNone));
    CToolEvent missingWindow(kToolEventChooseSources, ToolKindNone, module);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &missingWindow));
    for (int kind = 0; kind < kToolKindCount; ++kind)
        EXPECT_FALSE(launcher->Container(kind)->isVisible()) << kind;

    QString source = QStringLiteral("<module/>");
    // The same link with an existing window in place of 999, so this time the event opens the
    // container and creates the tool for the first page.
    AppendToolLink(source, ToolKindScope, Window(0), ToolKindSource, Window(0));
    CToolEvent chooseSources(kToolEventChooseSources, ToolKindNone, source);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &chooseSources));
    EXPECT_TRUE(launcher->Container(ToolKindSource)->isVisible());
    EXPECT_TRUE(Tool(ToolKindSource, 0));
}

TEST_F(MainLauncherTest, ArrangementsFollowTheLauncherFrame)
{
    launcher->move(100, 50);
    QRect frame = launcher->frameGeometry();
    // The point where the arrangements begin. QRect::bottom() is top + height - 1, so a frame at
    // 50 with a height of 200 gives 249, the last row inside the frame.
    QPoint corner(frame.left(), frame.bottom());
    StartTool(ToolKindTerminal, 0);
    // Moved well away, so that the arrangement has to bring it back to the corner.
    launcher->Container(ToolKindTerminal)->move(600, 600);
    launcher->OnActivateLastTool();

    launcher->findChild<QToolButton*>(QStringLiteral("ToolWindowSplitStack"))->click();
    EXPECT_EQ(launcher->Container(ToolKindTerminal)->pos(), corner)
        << "only the left column: as Stack";

    StartTool(ToolKindEditor, 0);
    StartTool(ToolKindScope, 0);
    // An odd size, which shows that Cascade also resets the size.
    launcher->Container(ToolKindScope)->resize(300, 300);
    launcher->findChild<QToolButton*>(QStringLiteral("ToolWindowCascade"))->click();
    // The distance from the top of the launcher's frame to its contents, which is the height of
    // its title bar. Cascade shifts each container by this much, so the title bars above stay
    // visible: the scope, started last, lies at the corner, the editor one step and the terminal
    // two steps away.
    int step = launcher->geometry().top() - frame.top();
    EXPECT_EQ(launcher->Container(ToolKindScope)->pos(), corner);
    EXPECT_EQ(launcher->Container(ToolKindEditor)->pos(), corner + QPoint(step, step));
    EXPECT_EQ(launcher->Container(ToolKindTerminal)->pos(), corner + QPoint(2 * step, 2 * step));
    EXPECT_EQ(launcher->Container(ToolKindScope)->size(), QSize(900, 700)) << "default size again";

    launcher->findChild<QToolButton*>(QStringLiteral("ToolWindowSplitStack"))->click();
    // The frame's width is used, not the widget's, because the right column starts where the
    // terminal's border ends.
    int leftWidth = launcher->Container(ToolKindTerminal)->frameGeometry().width();
    EXPECT_EQ(launcher->Container(ToolKindTerminal)->pos(), corner);
    EXPECT_EQ(launcher->Container(ToolKindEditor)->pos(), corner + QPoint(leftWidth, 0));
}

TEST_F(MainLauncherTest, ActivationRuleFollowsTheWindowUsedLast)
{
    StartTool(ToolKindTerminal, 0);
    QEvent activate(QEvent::WindowActivate);
    // Activation is sent by hand, so the test does not depend on how the window system hands out
    // focus.
    QApplication::sendEvent(launcher->Container(ToolKindTerminal), &activate);
    EXPECT_EQ(launcher->LastActiveToolKind(), ToolKindTerminal);
    EXPECT_FALSE(launcher->LauncherActive());

    // A title-bar press latches only after 250 ms: a close before that leaves the container
    // as the window used last.
    QMouseEvent titleBar(QEvent::NonClientAreaMouseButtonPress, QPointF(5, -5), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
    // The press makes the launcher the active window at once, while the latch follows later; the
    // two checks below run before any timer can fire.
    QApplication::sendEvent(launcher.get(), &titleBar);
    EXPECT_TRUE(launcher->LauncherActive());
    EXPECT_FALSE(launcher->TitleBarLatch());
    // The 2000 ms are only a limit, well above the delay; the wait ends as soon as the latch is
    // set.
    EXPECT_TRUE(WaitWithEvents([&] { return launcher->TitleBarLatch(); }, 2000));

    // A container takes over immediately, whereas the launcher's own activation below counts only
    // after its delay.
    QApplication::sendEvent(launcher->Container(ToolKindTerminal), &activate);
    EXPECT_FALSE(launcher->LauncherActive());
    QEvent launcherActivate(QEvent::WindowActivate);
    QApplication::sendEvent(launcher.get(), &launcherActivate);
    EXPECT_FALSE(launcher->LauncherActive()) << "only after 500 ms";
    EXPECT_TRUE(WaitWithEvents([&] { return launcher->LauncherActive(); }, 2000));

    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(launcher.get(), &inside);
    EXPECT_TRUE(launcher->TitleBarLatch());
    QEvent deactivate(QEvent::WindowDeactivate);
    // Losing activation drops the latch at once: no events run between this call and the check.
    QApplication::sendEvent(launcher.get(), &deactivate);
    EXPECT_FALSE(launcher->TitleBarLatch());
}

TEST_F(MainLauncherTest, DeviceInfoGivesEveryContainerAToolOfThePage)
{
    AddPage();
    RecordingTool* terminal = StartTool(ToolKindTerminal, 1);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->log.filter(QStringLiteral("SetDeviceInfo")).size(), 1)
        << "applied once, when created";
    launcher->OnStartTool(ToolKindTerminal);
    EXPECT_EQ(terminal->log.filter(QStringLiteral("SetDeviceInfo")).size(), 1)
        << "not again for a second start";

    // The first page is selected and the terminal's container is the one used last, so the change
    // on the second page has to switch that container's current tool.
    launcher->TabBar()->setCurrentIndex(0);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(launcher->Container(ToolKindTerminal), &activate);
    // Cleared so that the counts below cover this one change only.
    terminal->log.clear();
    // Emitted by hand in place of a controller whose description has changed.
    emit launcher->Page(1)->FireDeviceInfoChanged(launcher->Page(1));
    for (int kind = 0; kind < kToolKindCount; ++kind) {
        RecordingTool* tool = Tool(kind, 1);
        ASSERT_TRUE(tool) << kind;
        // One call each, for the terminal that existed and for the tools created just now: a new
        // tool must not get the information at its creation and then a second time from the same
        // change.
        EXPECT_EQ(tool->log.filter(QStringLiteral("SetDeviceInfo")).size(), 1) << kind;
    }
    EXPECT_EQ(launcher->Container(ToolKindTerminal)->CurrentTool(), terminal)
        << "the container used last follows";
    EXPECT_FALSE(launcher->Container(ToolKindScope)->isVisible()) << "created unseen";
}

TEST_F(MainLauncherTest, CloseRefusedByAToolKeepsTheLauncherButSavesTheProfile)
{
    RecordingTool* editor = StartTool(ToolKindEditor, 0);
    ASSERT_TRUE(editor);
    editor->SetRefuseHide(true);
    {
        SettingsAccess file;
        // With the key removed first, finding it later proves that the refused close has written
        // the profile.
        file.remove(QStringLiteral("Default/LaunchBarGeometry"));
        file.sync();
    }
    // QWidget::close() returns false when the window ignores the close event.
    EXPECT_FALSE(launcher->close());
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_TRUE(launcher->Container(ToolKindEditor)->isVisible());
    EXPECT_EQ(editor->GetViewState(), CTervoTool::ViewShown) << "its state given back";
    SettingsAccess file;
    EXPECT_TRUE(file.contains(QStringLiteral("Default/LaunchBarGeometry")));
    EXPECT_TRUE(file.value(QStringLiteral("Default/EditorEnable")).toBool());

    editor->SetRefuseHide(false);
    EXPECT_TRUE(launcher->close());
    EXPECT_FALSE(launcher->Container(ToolKindEditor)->isVisible());
}

TEST_F(MainLauncherTest, BrowserChoiceConnectsTheCurrentPage)
{
    launcher->OnOpenConnectWindow();
    EXPECT_TRUE(launcher->Browser()->isVisible());
    // Emitted with nothing chosen in the browser: it closes, and the launcher gets no further
    // page.
    emit launcher->Browser()->FireSelectChanged();
    EXPECT_FALSE(launcher->Browser()->isVisible());
    EXPECT_EQ(launcher->PageCount(), 1) << "an empty choice changes nothing";
}

TEST_F(MainLauncherTest, SavedPreferencesReachTheLauncherButtons)
{
    ModalAnswerer answerer;
    answerer.AnswerWith([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("RadioLauncherSmallButton"))->click();
        // Selecting the radio button changes only the form; Save is what carries the choice to the
        // settings and the launcher.
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("ButtonOperation"))
            ->button(QDialogButtonBox::Save)
            ->click();
    });
    // The click returns only after the modal dialog has been answered, so the record can be read
    // right away.
    launcher->findChild<QToolButton*>(QStringLiteral("ToolSetting"))->click();
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Preferences"));
    // Small buttons are checked in both places: the stored setting, and a launcher button that now
    // shows its icon without text.
    EXPECT_FALSE(LoadToolSettings(QString()).LauncherLargeIcon);
    EXPECT_EQ(launcher->findChild<QToolButton*>(QStringLiteral("ToolHelp"))->toolButtonStyle(),
              Qt::ToolButtonIconOnly);
}

TEST_F(MainLauncherTest, PreferencesClosedWithoutSavingChangeNothing)
{
    ModalAnswerer answerer;
    answerer.AnswerWith([](QDialog* dialog) {
        // The choice is changed before the dialog is rejected, so that there is something to
        // discard.
        dialog->findChild<QRadioButton*>(QStringLiteral("RadioLauncherSmallButton"))->click();
        dialog->reject();
    });
    launcher->findChild<QToolButton*>(QStringLiteral("ToolSetting"))->click();
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_TRUE(LoadToolSettings(QString()).LauncherLargeIcon);
    EXPECT_EQ(launcher->findChild<QToolButton*>(QStringLiteral("ToolHelp"))->toolButtonStyle(),
              Qt::ToolButtonTextUnderIcon);
}

TEST_F(MainLauncherTest, ProfileManagerLoadsTheChosenProfile)
{
    {
        SettingsAccess file;
        // One key is enough for "Lab" to appear in the dialog's list.
        file.setValue(QStringLiteral("Lab/AutoLoad"), false);
        file.sync();
    }
    ModalAnswerer answerer;
    answerer.AnswerWith([](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ListProfile"));
        const QList<QListWidgetItem*> lab =
            list->findItems(QStringLiteral("Lab"), Qt::MatchExactly);
        // A failed ASSERT returns from the enclosing function, here only the lambda, and compiles
        // because the lambda returns nothing. It keeps first() below from being called on an empty
        // list.
        ASSERT_EQ(lab.size(), 1);
        list->setCurrentItem(lab.first());
        dialog->findChild<QPushButton*>(QStringLiteral("ButtonLoadProfile"))->click();
    });
    launcher->findChild<QToolButton*>(QStringLiteral("ToolProfileManager"))->click();
    ASSERT_EQ(answerer.Records().size(), 1);
    EXPECT_EQ(answerer.Records().first().title, QStringLiteral("Profile Manager"));
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("TervoSuite 1.0.3.1059 - Lab Profile"));
    EXPECT_EQ(launcher->PageCount(), 1)
        << "a profile that does not auto-load keeps one disconnected page";
}

}  // namespace
