// The Source tool and the Watch end to end through the launcher: two connection pages, each
// connected through the real service to a simulated controller of its own (127.0.0.2 and
// 127.0.0.3). The Source tools list what the controllers hold, their drag texts fill the Watch
// of the first page, and the Watch reads both controllers: data records by subscription,
// variables and arrays by polling.

#include "WatchAcrossPages.h"

#include "shell/containers/DialogToolContainer.h"
#include "shell/launcher/CMainTabBar.h"
#include "shell/launcher/MainLauncher.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using namespace watchpages;

// Long enough for a few of the Source tool's once-a-second ticks.
constexpr int kQuietWaitMs = 3000;
// The Watch's turns come this often here (the test switch), and its quiet spells last a few.
constexpr int kWatchPeriodMs = 250;
constexpr int kWatchQuietWaitMs = 6 * kWatchPeriodMs;

// "LV\r" and "LA\r" in the order the controller received them.
QList<QByteArray> ListCommands(const QByteArray& received)
{
    std::vector<std::pair<int, QByteArray>> found;
    for (const QByteArray& command : {QByteArrayLiteral("LV\r"), QByteArrayLiteral("LA\r")}) {
        for (int at = received.indexOf(command); at >= 0; at = received.indexOf(command, at + 1))
            found.emplace_back(at, command);
    }
    std::sort(found.begin(), found.end());
    QList<QByteArray> commands;
    for (const auto& entry : found)
        commands << entry.second;
    return commands;
}

// The Watch takes its turns at a short period; the slow test of the silent controller keeps
// the real one.
class WatchAcrossPagesNetnsTest : public WatchAcrossPages
{
protected:
    WatchAcrossPagesNetnsTest()
    {
        qputenv(ToolWatch::kChannelRequestPeriodVariable, QByteArray::number(kWatchPeriodMs));
    }
};

TEST_F(WatchAcrossPagesNetnsTest, SourceListsInTurnOnlyWhileItIsTheCurrentTab)
{
    StartBoth();
    Controller(0).ClearTranscript();
    ToolSource* first = StartSource(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return ListCommands(Controller(0).Received()).size() >= 4; }));
    const QList<QByteArray> commands = ListCommands(Controller(0).Received());
    for (int i = 1; i < commands.size(); ++i)
        EXPECT_NE(commands[i], commands[i - 1])
            << "\"LV\" and \"LA\" take turns: " << Controller(0).Transcript().toStdString();
    // The array's elements, by index.
    QTreeWidgetItem* array =
        ItemWithText(first->Tree(), ToolSource::ColumnKey, QStringLiteral("a [-8]"));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->childCount(), 8);
    EXPECT_EQ(array->child(7)->text(ToolSource::ColumnKey), QStringLiteral("a [7]"));

    // The second page's tool takes the Source's tab: the first one lists nothing more.
    ASSERT_NE(StartSource(1), nullptr);
    Controller(0).ClearTranscript();
    WaitUntil([] { return false; }, kQuietWaitMs);
    EXPECT_TRUE(ListCommands(Controller(0).Received()).isEmpty())
        << Controller(0).Transcript().toStdString();
    EXPECT_FALSE(ListCommands(Controller(1).Received()).isEmpty());

    // Closed, the Source tool lists nothing at all.
    Container(ToolKindSource)->close();
    Controller(1).ClearTranscript();
    WaitUntil([] { return false; }, kQuietWaitMs);
    EXPECT_TRUE(ListCommands(Controller(1).Received()).isEmpty())
        << Controller(1).Transcript().toStdString();
}

TEST_F(WatchAcrossPagesNetnsTest, DroppedItemsOfBothPagesShowTheirControllersValues)
{
    StartBoth();
    ToolWatch* watch = FillWatch();
    ASSERT_NE(watch, nullptr);
    const int windows[] = {Window(0), Window(1)};

    // Data records: each controller streams for the Watch, which shows its own field's value.
    EXPECT_TRUE(Controller(0).WaitForReceived("DR 25\r"))
        << Controller(0).Transcript().toStdString();
    EXPECT_TRUE(Controller(1).WaitForReceived("DR 25\r"))
        << Controller(1).Transcript().toStdString();
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(WaitUntil([&] {
            return WatchValue(watch->DataRecordTree(), windows[page], kMotorKey[page],
                              ToolWatch::ColumnKey) == kMotorShown[page];
        })) << WatchValue(watch->DataRecordTree(), windows[page], kMotorKey[page],
                          ToolWatch::ColumnKey)
                   .toStdString();
    }

    // The variable of the first page.
    EXPECT_TRUE(WaitUntil([&] {
        return WatchValue(watch->VariableTree(), windows[0], QStringLiteral("speed"), 0) ==
               QStringLiteral("100.0000");
    })) << WatchValue(watch->VariableTree(), windows[0], QStringLiteral("speed"), 0).toStdString();
    EXPECT_TRUE(Controller(0).WaitForReceived("MG speed\r"));

    // The whole array of the first page in one upload, the two elements of the second in one
    // message; each in the controller's number form.
    EXPECT_TRUE(Controller(0).WaitForReceived("QU a[],0,7,1\r"))
        << Controller(0).Transcript().toStdString();
    EXPECT_TRUE(Controller(1).WaitForReceived("MG a[2],a[6]\r"))
        << Controller(1).Transcript().toStdString();
    QTreeWidget* arrays = watch->ArrayTree();
    EXPECT_TRUE(WaitUntil([&] {
        for (int element = 0; element < 8; ++element) {
            if (WatchValue(arrays, windows[0], QStringLiteral("[%1]").arg(element), 0,
                           QStringLiteral("a")) != QStringLiteral("%1.0000").arg(element + 1))
                return false;
        }
        return true;
    })) << WatchValue(arrays, windows[0], QStringLiteral("[0]"), 0, QStringLiteral("a"))
               .toStdString();
    EXPECT_TRUE(WaitUntil([&] {
        return WatchValue(arrays, windows[1], QStringLiteral("[2]"), 0, QStringLiteral("a")) ==
                   QStringLiteral("3.0000") &&
               WatchValue(arrays, windows[1], QStringLiteral("[6]"), 0, QStringLiteral("a")) ==
                   QStringLiteral("7.0000");
    })) << WatchValue(arrays, windows[1], QStringLiteral("[2]"), 0, QStringLiteral("a"))
               .toStdString();
    EXPECT_EQ(ToolWatch::FindWindowRow(arrays, windows[1])->child(0)->childCount(), 2)
        << "only the dropped elements";

    // Every window row is named by its page's tab.
    for (QTreeWidget* tree : {watch->DataRecordTree(), watch->VariableTree(), arrays}) {
        for (int page = 0; page < 2; ++page) {
            QTreeWidgetItem* row = ToolWatch::FindWindowRow(tree, windows[page]);
            if (row == nullptr) continue;  // no variable of the second page
            EXPECT_TRUE(WaitUntil([&] {
                return row->text(ToolWatch::ColumnName) == Launcher()->TabBar()->tabText(page);
            })) << row->text(ToolWatch::ColumnName).toStdString();
        }
    }
}

TEST_F(WatchAcrossPagesNetnsTest, PollsOnlyWhileCurrentAndWithdrawsWhenHiddenOrItsPageCloses)
{
    StartBoth();
    ToolWatch* watch = FillWatch();
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(Controller(0).WaitForReceived("MG speed\r"));
    ASSERT_TRUE(Controller(1).WaitForReceived("DR 25\r"));

    // The second page's Watch takes the tab: the first one polls nothing (once the turns it
    // had begun are through).
    ASSERT_NE(StartTool<ToolWatch>(ToolKindWatch, 1), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !watch->HasTurnsRunning(); }));
    Controller(0).ClearTranscript();
    Controller(1).ClearTranscript();
    WaitUntil([] { return false; }, kWatchQuietWaitMs);
    EXPECT_FALSE(Controller(0).Received().contains("MG speed\r"))
        << Controller(0).Transcript().toStdString();
    EXPECT_FALSE(Controller(1).Received().contains("MG a[2],a[6]\r"))
        << Controller(1).Transcript().toStdString();
    // Current again: one window per call, in turn, so neither controller is polled twice
    // before the other once.
    ASSERT_NE(StartTool<ToolWatch>(ToolKindWatch, 0), nullptr);
    const auto polls = [this](int controller, const QByteArray& command) {
        return int(Controller(controller).Received().count(command));
    };
    EXPECT_TRUE(
        WaitUntil([&] { return polls(0, "MG speed\r") + polls(1, "MG a[2],a[6]\r") >= 5; }, 20000));
    EXPECT_LE(std::abs(polls(0, "MG speed\r") - polls(1, "MG a[2],a[6]\r")), 1)
        << Controller(0).Transcript().toStdString() << "\n"
        << Controller(1).Transcript().toStdString();

    // Hidden, the only subscriber withdraws from both controllers; shown, it subscribes again.
    Controller(0).ClearTranscript();
    Controller(1).ClearTranscript();
    Container(ToolKindWatch)->close();
    EXPECT_TRUE(Controller(0).WaitForReceived("DR 0\r"))
        << Controller(0).Transcript().toStdString();
    EXPECT_TRUE(Controller(1).WaitForReceived("DR 0\r"))
        << Controller(1).Transcript().toStdString();
    Controller(1).ClearTranscript();
    ASSERT_EQ(StartTool<ToolWatch>(ToolKindWatch, 0), watch);
    EXPECT_TRUE(Controller(1).WaitForReceived("DR 25\r"))
        << Controller(1).Transcript().toStdString();

    // Closing the Watch's own page stops the other page's controller streaming for it.
    Controller(1).ClearTranscript();
    Launcher()->OnCloseConn(0);
    // The page's tools go with a deferred delete, which the application's own event loop runs
    // once the click's handling returns; the test's waits run nested loops, which do not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Controller(1).WaitForReceived("DR 0\r"))
        << Controller(1).Transcript().toStdString();
}

}  // namespace
