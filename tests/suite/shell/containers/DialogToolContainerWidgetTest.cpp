// The tool containers offscreen, with recording tools from the factory and a settings sandbox.

#include "shell/containers/CToolTabBar.h"
#include "shell/containers/DialogToolContainer.h"
#include "shell/containers/ToolFactory.h"
#include "framework/ToolKind.h"
#include "framework/ToolLink.h"
#include "framework/WidgetResizeStack.h"
#include "settings/SettingsAccess.h"
#include "tools/program/editor/CEditorManager.h"
#include "tools/program/editor/ToolEditor.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/RecordingTool.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives tool containers the way the launcher and a user do and checks where each tool ends up:
// docked in the stack with a tab, floating as its own window, or closed but kept for its page.
// ContainerTest makes the tool factory hand out recording tools, so tests can read the calls a
// tool received from its log. EditorContainerTest removes that creator again to get the factory's
// own tools. A page is known by its window number, and tools are started before the page order is
// sent, because an order that leaves a page out drops that page's tool.
ConnectionStatus Page(int window, const QString& display = {})
{
    ConnectionStatus status;
    status.window = window;
    // Without a display text, window 2 becomes "Page 2", the text that the tab checks expect.
    status.display = display.isEmpty() ? QStringLiteral("Page %1").arg(window) : display;
    return status;
}

// The sequence of the numbers is the page order itself: Pages({3, 2, 1}) puts page 3 first.
QList<ConnectionStatus> Pages(std::initializer_list<int> windows)
{
    QList<ConnectionStatus> order;
    for (int window : windows)
        order << Page(window);
    return order;
}

// Gives each test a fresh terminal container and a sandboxed settings file. The container owns the
// tools, so the raw pointers the helpers return are good only while their tool exists.
class ContainerTest : public ::testing::Test
{
protected:
    // The application has to exist before the first widget is built, and the creator has to be in
    // place before the first StartTool.
    void SetUp() override
    {
        EnsureWidgetApplication();
        // The creator is static and outlives this fixture object, which is why TearDown has to
        // clear it.
        ToolFactory::SetCreator(
            [](int kind, QWidget* parent) { return new RecordingTool(kind, parent); });
        container = std::make_unique<DialogToolContainer>();
        container->SetToolKind(ToolKindTerminal);
    }
    // The container goes first, while its creator is still set. An empty creator then gives the
    // factory back its own tools for whatever test runs next.
    void TearDown() override
    {
        container.reset();
        ToolFactory::SetCreator({});
    }

    // Drops StartTool's result and looks the tool up instead, so the caller gets null if the tool
    // did not end up docked. No page order is sent here; StartAll does that.
    RecordingTool* Start(int window)
    {
        container->StartTool(Page(window), nullptr, nullptr);
        return Docked(window);
    }
    // Null means either that no tool is docked for the window or that it is not a RecordingTool,
    // so a test that is unsure asserts before using the result.
    RecordingTool* Docked(int window) const
    {
        return qobject_cast<RecordingTool*>(container->DockedTool(window));
    }
    // The launcher follows every tool start with the page order.
    void StartAll(std::initializer_list<int> windows)
    {
        for (int window : windows)
            Start(window);
        // Sent once, after the last start: an order naming a part of the pages would drop the
        // tools of the others.
        container->SetWindowOrder(Pages(windows));
    }
    // Texts from left to right. Compared beside StackWindows, they show that tabs and stack are
    // still in step.
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int index = 0; index < container->TabBar()->count(); ++index)
            texts << container->TabBar()->tabText(index);
        return texts;
    }
    // Window numbers in stack order. The cast is used without a check, so each widget in the stack
    // has to be a CTervoTool.
    QList<int> StackWindows() const
    {
        QList<int> windows;
        for (int index = 0; index < container->Stack()->count(); ++index)
            windows << qobject_cast<CTervoTool*>(container->Stack()->widget(index))
                           ->GetConnectionStatus()
                           .window;
        return windows;
    }
    // The local position stays at the centre of the first tab, and just the global one follows the
    // argument. A drag therefore starts on tab 0 and its length shows in global coordinates alone.
    // At least one tab must exist, or tabRect(0) is empty.
    void SendMouse(QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        CToolTabBar* bar = container->TabBar();
        QPoint local = bar->tabRect(0).center();
        QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    }

    // Declared before the container, so it is set up earlier and destroyed later than the
    // container that may use the settings.
    ProfileSandbox sandbox;
    std::unique_ptr<DialogToolContainer> container;
};

// StartTool returns true when it creates a tool and false when the page already has one. The
// repeated start of page 1 still moves the selection from tab 1 back to tab 0.
TEST_F(ContainerTest, StartingTwiceForOnePageCreatesOneToolAndSelectsItsTab)
{
    EXPECT_TRUE(container->StartTool(Page(1), nullptr, nullptr));
    EXPECT_TRUE(container->StartTool(Page(2), nullptr, nullptr));
    EXPECT_FALSE(container->StartTool(Page(1), nullptr, nullptr));
    EXPECT_EQ(container->Stack()->count(), 2);
    EXPECT_EQ(container->TabBar()->currentIndex(), 0);
    RecordingTool* tool = Docked(1);
    ASSERT_TRUE(tool);
    QStringList creation;
    // These two calls may come in between the others, so they are filtered out and the rest can be
    // compared as a fixed sequence.
    for (const QString& call : tool->log)
        if (!call.startsWith(QStringLiteral("SetConnected")) &&
            call != QStringLiteral("UpdateEnableState"))
            creation << call;
    // Pins the order of the first five calls and leaves later ones open. The settings group is
    // empty because no profile was loaded, and page 1 uses entry 0.
    EXPECT_EQ(creation.mid(0, 5),
              (QStringList{QStringLiteral("SetViewState(2)"), QStringLiteral("SetClient"),
                           QStringLiteral("RestoreWindowSettings(, 0, false)"),
                           QStringLiteral("SetConnectionInfo(1)"),
                           QStringLiteral("SetFloating(false)")}));
}

// Closing moves the tool to the closed list without deleting it, and the next start for the page
// takes it from there. StartTool answers false in that case, since nothing new was created.
TEST_F(ContainerTest, ClosedToolComesBackAsTheSameWindowWithItsConnectionsOnce)
{
    container->show();
    StartAll({1});
    // A QPointer turns null if the tool is deleted, so the later comparison proves that the same
    // object came back.
    QPointer<RecordingTool> tool = Docked(1);
    QSignalSpy preferences(container.get(), &DialogToolContainer::FireRequestPropertyWindow);

    emit container->TabBar()->FireTabClosing(0);
    EXPECT_EQ(container->Stack()->count(), 0);
    EXPECT_EQ(container->ClosedTools().size(), 1);
    EXPECT_FALSE(container->isVisible()) << "a container without docked tools hides";

    EXPECT_FALSE(container->StartTool(Page(1), nullptr, nullptr));
    EXPECT_EQ(Docked(1), tool.data());
    EXPECT_TRUE(container->ClosedTools().isEmpty());
    // If docking the tool again connected its signals a second time, this one request would be
    // counted twice.
    emit tool->FireRequestPropertyWindow(1, QPoint());
    EXPECT_EQ(preferences.count(), 1) << "the Preferences request reaches the launcher once";
}

// The container holds a single tool, so a close that went through would also hide the container.
// That is why it is shown first and its visibility is checked at the end.
TEST_F(ContainerTest, RefusedCloseLeavesTheToolDocked)
{
    container->show();
    StartAll({1});
    Docked(1)->SetRefuseHide(true);
    container->CloseToolOfConnection(Page(1));
    EXPECT_EQ(container->Stack()->count(), 1);
    EXPECT_EQ(container->TabBar()->count(), 1);
    EXPECT_TRUE(container->isVisible());
}

// Every way a user closes a tool: a tool that refuses (unsaved work) keeps its place and its
// window; one that does not goes to the closed tools.
TEST_F(ContainerTest, EveryClosePathKeepsAToolThatRefuses)
{
    // Where the tool sits before the close. After a refusal it has to be found in the same place.
    enum Place {
        InTab,
        OnItsOwn
    };
    // One row for each way to close. The place decides whether the tool is floated first, and the
    // path text names the row in a failure message.
    const struct {
        const char* path;
        Place place;
        std::function<void(DialogToolContainer&, RecordingTool&)> close;
    } cases[] = {
        {"the tab's close button", InTab,
         [](DialogToolContainer& box, RecordingTool& tool) {
             // The signal carries a tab index, taken here from the stack, so this relies on tab
             // and stack positions matching.
             emit box.TabBar()->FireTabClosing(box.Stack()->indexOf(&tool));
         }},
        {"the Exit action, docked", InTab,
         [](DialogToolContainer&, RecordingTool& tool) { tool.on_actionExit_triggered(); }},
        {"the page going", InTab,
         [](DialogToolContainer& box, RecordingTool& tool) {
             box.CloseToolOfConnection(tool.GetConnectionStatus());
         }},
        {"the container's window", InTab,
         [](DialogToolContainer& box, RecordingTool&) { box.close(); }},
        {"the Exit action, floating", OnItsOwn,
         [](DialogToolContainer&, RecordingTool& tool) { tool.on_actionExit_triggered(); }},
        {"the floating window", OnItsOwn,
         [](DialogToolContainer&, RecordingTool& tool) { tool.close(); }},
    };
    for (const auto& row : cases) {
        for (bool refuses : {true, false}) {
            SCOPED_TRACE(std::string(row.path) + (refuses ? ", refused" : ", taken"));
            // Each run gets a new container, because a taken close leaves the old one changed. The
            // tool kind has to be set again, as SetUp did it just for the first one.
            container = std::make_unique<DialogToolContainer>();
            container->SetToolKind(ToolKindTerminal);
            container->show();
            // Page 1 keeps the container populated when page 2's tool floats. Page 2 is started
            // last, which makes its tool the current one and so visible while docked.
            StartAll({1, 2});
            RecordingTool* tool = ContainerTest::Docked(2);
            ASSERT_TRUE(tool);
            if (row.place == OnItsOwn) {
                container->FloatTool(tool);
                tool->show();
            }
            // The state differs between a docked and a floating tool, so it is noted here and
            // compared after the refusal instead of being written into the table.
            const int stateBefore = tool->GetViewState();
            tool->SetRefuseHide(refuses);
            row.close(*container, *tool);
            if (refuses) {
                // Both sides are booleans. For a floating tool the first line expects false ==
                // false and the next true == true, so the pair also shows that the tool did not
                // change places.
                EXPECT_EQ(container->DockedTool(2) == tool, row.place == InTab);
                EXPECT_EQ(container->FloatingTool(2) == tool, row.place == OnItsOwn);
                EXPECT_TRUE(tool->isVisible());
                EXPECT_TRUE(container->isVisible());
                EXPECT_EQ(tool->GetViewState(), stateBefore);
            } else {
                // Closing the container's window hides its tools but leaves them docked, while
                // other paths move the tool to the closed list. Hence the checks cover just what
                // the paths share.
                EXPECT_FALSE(tool->isVisible());
                EXPECT_EQ(tool->GetViewState(), CTervoTool::ViewHidden);
            }
            // Cleared before the container is replaced or torn down, so no tool is still refusing
            // at that point.
            tool->SetRefuseHide(false);
        }
    }
}

// Closing the container hides both tools and keeps them docked. Showing it again gives ViewShown
// to the current tool and ViewDocked to the one behind it.
TEST_F(ContainerTest, AContainerShownAgainShowsItsCurrentTool)
{
    container->show();
    StartAll({1, 2});
    container->TabBar()->setCurrentIndex(1);
    // close() returns true here because no tool refuses; a refusal would make the state checks
    // below meaningless.
    ASSERT_TRUE(container->close());
    EXPECT_EQ(Docked(1)->GetViewState(), CTervoTool::ViewHidden);
    EXPECT_EQ(Docked(2)->GetViewState(), CTervoTool::ViewHidden);
    container->show();
    EXPECT_EQ(Docked(1)->GetViewState(), CTervoTool::ViewDocked);
    EXPECT_EQ(Docked(2)->GetViewState(), CTervoTool::ViewShown);
}

// One drag: how many tabs the bar has, how far the mouse goes and whether the undock signal is
// expected.
struct TearOffCase {
    int tabs;
    int extraDistance;  // beyond the start-drag distance
    bool undocks;
};

class TearOffTest : public ContainerTest, public ::testing::WithParamInterface<TearOffCase>
{};

// Sends press, move and release to the first tab and counts the undock signals.
TEST_P(TearOffTest, DragUndocksOnlyWithTwoTabsAndTheDragDistance)
{
    for (int window = 1; window <= GetParam().tabs; ++window)
        Start(window);
    QSignalSpy undock(container->TabBar(), &CToolTabBar::FireUndock);
    QPoint start(100, 100);
    // The move is purely horizontal. With a start-drag distance of 10, an extra of -1 gives 9
    // pixels and no undock, while 0 gives exactly 10 and does undock, so the limit itself counts.
    QPoint end = start + QPoint(QApplication::startDragDistance() + GetParam().extraDistance, 0);
    SendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(QEvent::MouseMove, end, Qt::LeftButton);
    // The button state of a release describes what is still held afterwards, hence NoButton.
    SendMouse(QEvent::MouseButtonRelease, end, Qt::NoButton);
    ASSERT_EQ(undock.count(), GetParam().undocks ? 1 : 0);
    if (GetParam().undocks) {
        // The second signal argument is the global mouse position, which the container's undock
        // slot takes as its point.
        EXPECT_EQ(undock.at(0).at(1).toPoint(), end);
    }
}

// The first row goes 50 pixels past the limit with a single tab: the last tab cannot be torn off
// however far it is dragged.
INSTANTIATE_TEST_SUITE_P(Cases, TearOffTest,
                         ::testing::Values(TearOffCase{1, 50, false}, TearOffCase{2, -1, false},
                                           TearOffCase{2, 0, true}));

// Calls the undock slot directly, without a drag; index 0 is page 1. On redocking, the tool
// returns to its place before page 2 instead of being appended, following the order sent by
// StartAll.
TEST_F(ContainerTest, UndockFloatsTheToolAndRedockPutsItBackInPageOrder)
{
    container->show();
    StartAll({1, 2});
    RecordingTool* tool = Docked(1);
    container->OnToolUndock(0, QPoint(300, 300));
    EXPECT_EQ(container->FloatingTools(), QList<QWidget*>{tool});
    EXPECT_TRUE(tool->isWindow());
    EXPECT_TRUE(tool->Floating());
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("Terminal - Disconnected"));
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Page 2")});

    emit tool->FireRedockFloatTool(tool);
    EXPECT_TRUE(container->FloatingTools().isEmpty());
    EXPECT_FALSE(tool->isWindow());
    EXPECT_EQ(StackWindows(), (QList<int>{1, 2}));
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
}

// Once page 2's tool floats, tab 0 is page 1, and closing it leaves no docked tool. Redocking then
// has to bring the container itself back, or the tool would sit in a hidden window.
TEST_F(ContainerTest, RedockShowsAHiddenContainer)
{
    StartAll({1, 2});
    RecordingTool* tool = Docked(2);
    container->FloatTool(tool);
    container->OnCloseTool(0);
    EXPECT_FALSE(container->isVisible());
    emit tool->FireRedockFloatTool(tool);
    EXPECT_TRUE(container->isVisible());
}

// The current tab is 0 and the clicked button belongs to tab 2, so an index taken from the current
// tab would be caught.
TEST_F(ContainerTest, TabClosingCarriesTheIndexOfTheButtonUnderTheMouse)
{
    StartAll({1, 2, 3});
    container->TabBar()->setCurrentIndex(0);
    QSignalSpy closing(container->TabBar(), &CToolTabBar::FireTabClosing);
    auto* button =
        qobject_cast<QToolButton*>(container->TabBar()->tabButton(2, QTabBar::RightSide));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    EXPECT_EQ(button->size(), QSize(16, 16));
    // click() does not move the mouse, and the bar looks for the button under it, so the attribute
    // is set by hand.
    button->setAttribute(Qt::WA_UnderMouse, true);
    button->click();
    ASSERT_EQ(closing.count(), 1);
    EXPECT_EQ(closing.at(0).at(0).toInt(), 2);
    // The container reacts to the same signal: page 3's tool has left the stack.
    EXPECT_EQ(StackWindows(), (QList<int>{1, 2}));
}

// Starts with one tool in each place: 1 docked, 3 floating and 2 closed. With page 3 out of the
// tabs, index 1 is page 2.
TEST_F(ContainerTest, EmptyWindowOrderClosesEveryToolDeletesTheClosedOnesAndHides)
{
    container->show();
    StartAll({1, 2, 3});
    container->FloatTool(Docked(3));
    container->OnCloseTool(1);
    // value(0) yields null on an empty list, so a missing closed tool fails at the assertion below
    // and not in the list access.
    QPointer<QWidget> closed = container->ClosedTools().value(0);
    QPointer<RecordingTool> docked = Docked(1);
    ASSERT_TRUE(closed);

    container->SetWindowOrder({});
    EXPECT_EQ(container->Stack()->count(), 0);
    EXPECT_EQ(container->TabBar()->count(), 0);
    EXPECT_TRUE(container->FloatingTools().isEmpty());
    EXPECT_FALSE(container->isVisible());
    EXPECT_TRUE(container->ClosedTools().isEmpty()) << "closed, then dropped with their pages";
    // No event loop runs in the test, so widgets released with deleteLater() stay alive until
    // their DeferredDelete events are sent here. Without this the pointers would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(docked.isNull());
}

// The tool is asked to hide first, and its log keeps the refusal, but a page missing from the
// order overrides it and the tool is deleted.
TEST_F(ContainerTest, ToolOfAVanishedPageGoesEvenWhenItRefuses)
{
    container->show();
    StartAll({1, 2});
    QPointer<RecordingTool> refusing = Docked(2);
    refusing->SetRefuseHide(true);
    container->SetWindowOrder(Pages({1}));
    EXPECT_EQ(StackWindows(), QList<int>{1});
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("Page 1")});
    EXPECT_TRUE(refusing->log.contains(QStringLiteral("SetViewState(2) refused")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(refusing.isNull()) << "never left holding the closed page's client";
}

// Reversing three pages leaves the middle one at index 1, so the index alone would prove little.
// The tool pointer is compared too.
TEST_F(ContainerTest, ReversedWindowOrderReversesTheStackAndTabTextsKeepingTheCurrentTool)
{
    container->show();
    StartAll({1, 2, 3});
    container->TabBar()->setCurrentIndex(1);
    RecordingTool* current = Docked(2);
    container->SetWindowOrder(Pages({3, 2, 1}));
    EXPECT_EQ(StackWindows(), (QList<int>{3, 2, 1}));
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("Page 3"), QStringLiteral("Page 2"),
                                       QStringLiteral("Page 1")}));
    EXPECT_EQ(container->CurrentTool(), current);
    EXPECT_EQ(container->TabBar()->currentIndex(), 1);
    EXPECT_EQ(container->windowTitle(), QStringLiteral("Terminal - Disconnected"));

    // Index 0 is now page 3. The next order drops page 2 and moves page 3 to index 1, and page 3's
    // tool has to stay current through both changes.
    container->TabBar()->setCurrentIndex(0);
    container->SetWindowOrder(Pages({1, 3}));
    EXPECT_EQ(StackWindows(), (QList<int>{1, 3}));
    EXPECT_EQ(container->CurrentTool(), Docked(3));
}

TEST_F(ContainerTest, ToolEventForAMissingWindowAsksTheLauncherAndReachesTheNewTool)
{
    container->show();
    StartAll({1});
    QList<QPair<int, int>> requests;
    // Stands in for the launcher. It starts page 2 inside the signal call, so the tool exists when
    // the container goes on with the event, and it ignores any other window.
    QObject::connect(container.get(), &DialogToolContainer::FireStartToolWindow,
                     [&](int kind, int window) {
                         requests << qMakePair(kind, window);
                         if (window == 2) container->StartTool(Page(2), nullptr, nullptr);
                     });
    QString module = QStringLiteral("<module/>");
    // The link goes from the editor of page 1 to the terminal of page 2; the second pair is the
    // target that the container looks at.
    AppendToolLink(module, ToolKindEditor, 1, ToolKindTerminal, 2);
    container->OnToolEvent(3002, module);
    ASSERT_TRUE(Docked(2));
    EXPECT_TRUE(Docked(2)->log.contains(QStringLiteral("OnToolEvent(3002)")));
    EXPECT_EQ(container->CurrentTool(), Docked(2));

    QString missing = QStringLiteral("<module/>");
    AppendToolLink(missing, ToolKindEditor, 1, ToolKindTerminal, 9);
    container->OnToolEvent(3002, missing);
    // Each event asked once, with the kind before the window; 0 is the terminal kind.
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{0, 2}, {0, 9}}));
    EXPECT_EQ(container->Stack()->count(), 2) << "dropped: the launcher started nothing";

    QString otherKind = QStringLiteral("<module/>");
    AppendToolLink(otherKind, ToolKindEditor, 1, ToolKindScope, 1);
    // Page 1 has a docked terminal, but the target kind is another one, so this container leaves
    // the event alone.
    container->OnToolEvent(3002, otherKind);
    EXPECT_FALSE(Docked(1)->log.contains(QStringLiteral("OnToolEvent(3002)")));
}

// The stack is empty on purpose: an update that walked just the docked tools would miss this one.
TEST_F(ContainerTest, FloatingToolsFollowStatusAndDeviceInfoWithoutDockedTools)
{
    StartAll({1});
    RecordingTool* tool = Docked(1);
    container->FloatTool(tool);
    ASSERT_EQ(container->Stack()->count(), 0);
    // Drops the entries from the start, so the log checks below see just the two updates.
    tool->log.clear();
    container->ApplyConnectionStatus(Page(1, QStringLiteral("renamed")));
    CommandNameSet names;
    container->ApplyDeviceInfo(Page(1), ControllerInfo(), names);
    EXPECT_TRUE(tool->log.contains(QStringLiteral("SetConnectionInfo(1)")));
    EXPECT_EQ(tool->GetConnectionStatus().display, QStringLiteral("renamed"));
    EXPECT_EQ(tool->log.filter(QStringLiteral("SetDeviceInfo")).size(), 1);
}

// While hidden, the container reports 2, the hidden state, and accepts a request for 2 but not for
// 0 or 1. Once it is shown, the tool decides, and its refusal comes back as false.
TEST_F(ContainerTest, HiddenContainerAnswersViewStatesForItself)
{
    StartAll({1});
    ASSERT_FALSE(container->isVisible());
    EXPECT_EQ(container->GetToolViewState(Page(1)), 2);
    EXPECT_TRUE(container->SetToolViewState(Page(1), 2));
    EXPECT_FALSE(container->SetToolViewState(Page(1), 0));
    EXPECT_FALSE(container->SetToolViewState(Page(1), 1));

    container->show();
    Docked(1)->SetRefuseHide(true);
    EXPECT_FALSE(container->SetToolViewState(Page(1), 2));
    // A page without a tool counts as hidden already, so hiding it succeeds and showing it fails.
    EXPECT_TRUE(container->SetToolViewState(Page(5), 2)) << "no tool for the page";
    EXPECT_FALSE(container->SetToolViewState(Page(5), 1));
}

// For tests that need real tools, such as an editor with its document list.
class EditorContainerTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp installs the recording creator, so it has to run before that creator is
        // cleared. The container already exists by then, but its tools are made later, in
        // StartTool.
        ContainerTest::SetUp();
        ToolFactory::SetCreator({});
    }
};

struct ExternalCase {
    int kind;
    const char* file;
    bool opened;
};

class ExternalMessageTest : public EditorContainerTest,
                            public ::testing::WithParamInterface<ExternalCase>
{};

TEST_P(ExternalMessageTest, OnlyTheEditorContainerOpensProgramFiles)
{
    // Replaces the terminal kind from SetUp before the first tool is started.
    container->SetToolKind(GetParam().kind);
    container->StartTool(Page(1), nullptr, nullptr);
    QString file = QLatin1String(GetParam().file);
    container->OnExternalMessage(file);
    // For a terminal the cast gives null and the document list stays empty, which matches the
    // expected false. The files are not created on disk; the path just has to be listed.
    auto* editor = qobject_cast<ToolEditor*>(container->CurrentTool());
    QStringList documents;
    if (editor)
        for (const CVxrInfo& info : editor->Manager()->ListFiles(false))
            documents << info.FullPath();
    EXPECT_EQ(documents.contains(file), GetParam().opened);
}

// The extension counts in either case and at the very end of the name: "A.VXR" opens and
// "a.vxr.txt" does not.
INSTANTIATE_TEST_SUITE_P(Cases, ExternalMessageTest,
                         ::testing::Values(ExternalCase{ToolKindEditor, "/home/u/A.VXR", true},
                                           ExternalCase{ToolKindEditor, "/home/u/a.vxr", true},
                                           ExternalCase{ToolKindEditor, "/home/u/a.txt", false},
                                           ExternalCase{ToolKindEditor, "/home/u/a.vxr.txt", false},
                                           ExternalCase{ToolKindTerminal, "/home/u/a.vxr", false}));

TEST_F(EditorContainerTest, FactoryMakesEachKindsToolAndTheContainerItsLook)
{
    // Indexed by tool kind. A new kind without a row would get an invalid QSize, which no
    // container size equals, so the test fails until a size is added.
    const QSize sizes[kToolKindCount] = {{400, 700}, {1000, 700}, {1000, 470}, {900, 700},
                                         {800, 700}, {1000, 700}, {1000, 700}, {400, 700}};
    for (int kind = 0; kind < kToolKindCount; ++kind) {
        DialogToolContainer kindContainer;
        kindContainer.SetToolKind(kind);
        EXPECT_EQ(kindContainer.size(), sizes[kind]) << kind;
        EXPECT_FALSE(kindContainer.windowIcon().isNull()) << kind;
        kindContainer.StartTool(Page(1), nullptr, nullptr);
        ASSERT_TRUE(kindContainer.CurrentTool()) << kind;
        EXPECT_EQ(kindContainer.CurrentTool()->GetToolKind(), kind);
    }
}

// Goes through a save and a restore with a page in each situation, using the layout written by the
// first container for the second one.
TEST_F(ContainerTest, SettingsWrittenOnlyWhenAskedAndRestoredPerEntry)
{
    QList<ConnectionEntry> entries;
    // Window 2 gets entry index 1, and that index is what the tools receive in their settings
    // calls.
    for (int window : {1, 2, 3, 4})
        entries << ConnectionEntry{
            window, window - 1, QStringLiteral("eth:tcp:10.0.0.%1:23").arg(window), {}};

    // With the last argument false the container takes over the profile name but writes nothing.
    container->SaveContainerSettings(QStringLiteral("Lab"), entries, false);
    EXPECT_EQ(container->ProfileGroup(), QStringLiteral("Lab"));
    EXPECT_TRUE(sandbox.SettingsBytes().isEmpty());

    // 1 docked, 2 floating, 3 closed, 4 without a tool.
    StartAll({1, 2, 3, 4});
    container->FloatTool(Docked(2));
    container->CloseToolOfConnection(Page(3));
    container->CloseToolOfConnection(Page(4));
    // Page 4's tool was closed just above; leaving the page out of the order now deletes it, while
    // page 3's closed tool stays.
    container->SetWindowOrder(Pages({1, 2, 3}));
    container->SaveContainerSettings(QStringLiteral("Lab"), entries, true);
    {
        SettingsAccess settings;
        settings.beginGroup(QStringLiteral("Lab/Terminal"));
        EXPECT_TRUE(settings.contains(QStringLiteral("ContainerGeometry")));
        EXPECT_EQ(settings.beginReadArray(QStringLiteral("Windows")), 4);
        // Docked and floating tools are saved as enabled, closed ones are not. "Float" is written
        // wherever a tool exists, so its absence at index 3 tells a page without a tool from one
        // with a closed tool.
        const bool enabled[] = {true, true, false, false};
        for (int index = 0; index < 4; ++index) {
            settings.setArrayIndex(index);
            EXPECT_EQ(settings.value(QStringLiteral("Enabled")).toBool(), enabled[index]) << index;
            EXPECT_EQ(settings.contains(QStringLiteral("Float")), index < 3) << index;
        }
        settings.setArrayIndex(1);
        EXPECT_TRUE(settings.value(QStringLiteral("Float")).toBool());
        settings.endArray();
    }
    EXPECT_TRUE(Docked(1)->log.contains(QStringLiteral("SaveWindowSettings(Lab, 0, true)")));

    // Restored into a fresh container: page 4 has no channel; "Enabled" false with "Float"
    // true (written here by hand for page 1) gives a closed tool.
    {
        SettingsAccess settings;
        settings.beginGroup(QStringLiteral("Lab/Terminal"));
        settings.beginWriteArray(QStringLiteral("Windows"), 4);
        // Changes entry 0 alone; entries 1 to 3 keep what the save wrote, which is why page 2
        // still comes back floating.
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("Enabled"), false);
        settings.setValue(QStringLiteral("Float"), true);
        settings.endArray();
        settings.sync();
    }
    DialogToolContainer restored;
    restored.SetToolKind(ToolKindTerminal);
    QList<ChannelRecord> channels;
    for (int window : {1, 2, 3}) {
        ChannelRecord record;
        record.status = Page(window);
        channels << record;
    }
    restored.RestoreContainerSettings(QStringLiteral("Lab"), entries, channels, true);
    EXPECT_EQ(restored.ProfileGroup(), QStringLiteral("Lab"));
    EXPECT_TRUE(restored.ClosedTool(1));
    EXPECT_TRUE(restored.FloatingTool(2));
    EXPECT_TRUE(restored.ClosedTool(3));
    EXPECT_FALSE(restored.DockedTool(4) || restored.FloatingTool(4) || restored.ClosedTool(4));
    auto* floating = qobject_cast<RecordingTool*>(restored.FloatingTool(2));
    // The restored tool is created hidden, as its own container has not been shown.
    EXPECT_EQ(floating->GetViewState(), 2);
    EXPECT_TRUE(floating->log.contains(QStringLiteral("RestoreWindowSettings(Lab, 1, true)")));
    EXPECT_TRUE(floating->Connected());
}

TEST_F(ContainerTest, TraceLabelRecordsMovesAndResizes)
{
    container->show();
    container->resize(500, 600);
    // Lets pending move and resize events arrive before the label is read.
    QCoreApplication::processEvents();
    // The old size is left open; just the kind of entry and the new size are fixed.
    EXPECT_TRUE(container->TraceText().startsWith(QStringLiteral("Resize: (")))
        << container->TraceText().toStdString();
    EXPECT_TRUE(container->TraceText().endsWith(QStringLiteral(" -> (500,600)")));
}

}  // namespace
