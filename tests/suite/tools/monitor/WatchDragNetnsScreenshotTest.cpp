// A real drag with the mouse, from the Source tool's tree to the Watch, under a virtual display:
// xdotool moves the X pointer and presses its button, so the drag goes through the windowing
// system's drag and drop as a user's does. The launcher's first page is connected through the
// real service to a simulated controller in the test's private network.

#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/watch/ToolWatch.h"

#include "shell/containers/DialogToolContainer.h"

#include "support/suite/endtoend/TwoControllerLauncher.h"
#include "support/suite/framework/Screenshot.h"

#include <QProcess>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Drives one drag from outside the process and follows it to the value in the Watch. The test
// creates a variable on the first controller, waits until the Source tool lists it, places both
// tool windows and works out two screen points. A single xdotool process then plays the mouse
// moves while WaitUntil keeps this process handling events, which the drag needs to proceed. This
// constant bounds both the start of xdotool and the wait for the dropped row.
constexpr int kDragWaitMs = 20000;

// Walks the tree at every depth and returns the first item whose key column equals the key
// exactly, or null while the controller's listing has not brought it yet. The item still belongs
// to the tree.
QTreeWidgetItem* SourceItem(ToolSource* source, const QString& key)
{
    for (QTreeWidgetItemIterator it(source->Tree()); *it; ++it) {
        if ((*it)->text(ToolSource::ColumnKey) == key) return *it;
    }
    return nullptr;
}

class WatchDragNetnsScreenshotTest : public TwoControllerLauncher
{
protected:
    WatchDragNetnsScreenshotTest() : TwoControllerLauncher(Display::Screen) {}
};

TEST_F(WatchDragNetnsScreenshotTest, MouseDragFromTheSourceTreeAddsTheRow)
{
    ASSERT_TRUE(StartControllers());
    ASSERT_TRUE(ConnectPages());
    // Creates the variable to drag; its 100 is what the Watch must show as "100.0000" at the end.
    ASSERT_TRUE(SendThroughPage(0, "speed=100\r"));
    auto* source = StartTool<ToolSource>(ToolKindSource, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return SourceItem(source, QStringLiteral("speed")) != nullptr; }));
    auto* watch = StartTool<ToolWatch>(ToolKindWatch, 0);
    ASSERT_NE(watch, nullptr);

    // Side by side, the Source tool on the left.
    DialogToolContainer* sourceWindow = Container(ToolKindSource);
    DialogToolContainer* watchWindow = Container(ToolKindWatch);
    // The windows must not overlap, or the drop could land on the wrong one: the Source tool ends
    // at x = 620 and the Watch begins at 700.
    sourceWindow->setGeometry(20, 40, 600, 600);
    watchWindow->setGeometry(700, 40, 720, 640);
    sourceWindow->raise();
    watchWindow->raise();
    QTreeWidgetItem* speed = SourceItem(source, QStringLiteral("speed"));
    // An item scrolled out of view has no point on the screen that the pointer could press.
    source->Tree()->scrollToItem(speed);
    ASSERT_TRUE(WaitUntil([&] { return sourceWindow->isVisible() && watchWindow->isVisible(); }));
    // The condition is never true, so this is a plain pause of 300 ms with events handled.
    // isVisible() above tells only Qt's side, not that the window system is done.
    WaitUntil([] { return false; }, 300);  // the window system places and maps both

    QTreeWidget* tree = source->Tree();
    // visualItemRect() is in viewport coordinates, so the viewport does the mapping; mapping from
    // the tree itself would be off by the height of its header.
    const QPoint from = tree->viewport()->mapToGlobal(tree->visualItemRect(speed).center());
    auto* display = watch->findChild<QSplitter*>(QStringLiteral("SplitterDisplay"));
    ASSERT_NE(display, nullptr);
    const QPoint to = display->mapToGlobal(display->rect().center());
    const auto number = [](int value) { return QString::number(value); };
    QProcess mouse;
    // The pauses let the application handle each step before the next. Moving 30 pixels with the
    // button held passes Qt's drag start distance, so the drag begins over the source item. The
    // last short move stays within the target, so it sees the pointer move over it before the
    // button is released.
    mouse.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                            number(from.x()),
                                            number(from.y()),
                                            QStringLiteral("sleep"),
                                            QStringLiteral("0.3"),
                                            QStringLiteral("mousedown"),
                                            QStringLiteral("1"),
                                            QStringLiteral("sleep"),
                                            QStringLiteral("0.3"),
                                            QStringLiteral("mousemove"),
                                            number(from.x() + 30),
                                            number(from.y()),
                                            QStringLiteral("sleep"),
                                            QStringLiteral("0.3"),
                                            QStringLiteral("mousemove"),
                                            number(to.x()),
                                            number(to.y()),
                                            QStringLiteral("sleep"),
                                            QStringLiteral("0.3"),
                                            QStringLiteral("mousemove"),
                                            number(to.x() + 10),
                                            number(to.y() + 10),
                                            QStringLiteral("sleep"),
                                            QStringLiteral("0.5"),
                                            QStringLiteral("mouseup"),
                                            QStringLiteral("1")});
    ASSERT_TRUE(mouse.waitForStarted(kDragWaitMs)) << "xdotool did not start";
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Waiting for xdotool to end as well makes sure that the button is up and the drag is
            // over before the row is examined.
            return ToolWatch::FindWindowRow(watch->VariableTree(), Window(0)) != nullptr &&
                   mouse.state() == QProcess::NotRunning;
        },
        kDragWaitMs))
        << "xdotool: " << mouse.readAllStandardError().toStdString();
    QTreeWidgetItem* row = ToolWatch::FindWindowRow(watch->VariableTree(), Window(0));
    ASSERT_NE(row, nullptr) << "the drag added no row";
    ASSERT_EQ(row->childCount(), 1);
    EXPECT_EQ(row->child(0)->text(ToolWatch::ColumnName), QStringLiteral("speed"));
    // The row appears with the drop, but its value needs a reply from the controller, hence a wait
    // of its own.
    EXPECT_TRUE(WaitUntil(
        [&] { return row->child(0)->text(ToolWatch::ColumnValue) == QStringLiteral("100.0000"); }));
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(watchWindow, QStringLiteral("watch-after-drag"))));
}

}  // namespace
