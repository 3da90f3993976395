// The Watch and the Source tool as a user sees them, under a virtual display, with fixture
// data from the shipped map.

#include "tools/monitor/source/ToolSource.h"
#include "tools/monitor/watch/ToolWatch.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/Screenshot.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Renders the two tools to pictures and checks that each picture has some content. No controller
// or launcher takes part: the tests call the tools' own methods to add items, connection names and
// model data, and FillValues stands in for the replies. Each tool is filled and its columns are
// sized before it is shown and captured.
class WatchSourceScreenshotTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt chooses its platform plugin when the application object is built, so the platform has
        // to be set first.
        UseXcbPlatform();
        EnsureWidgetApplication();
    }
    // A fixture object is built anew for each test, before its body runs, so every tool is created
    // and destroyed while the sandbox exists.
    ProfileSandbox m_sandbox;
};

// Writes a value into every item row of a window row, as the refresh and the polling would.
void FillValues(QTreeWidgetItem* row, int& counter)
{
    // Only items without children get a value; others are descended into, as arrays hold their
    // elements one level deeper. The counter is passed by reference through all trees, so the
    // values run on as 125, 250, 375 and no two rows look alike.
    for (int child = 0; child < row->childCount(); ++child) {
        QTreeWidgetItem* item = row->child(child);
        if (item->childCount() > 0)
            FillValues(item, counter);
        else
            item->setText(ToolWatch::ColumnValue, QString::number(++counter * 125));
    }
}

TEST_F(WatchSourceScreenshotTest, WatchEmptyShowsTheHints)
{
    ToolWatch watch;
    watch.move(40, 40);
    watch.show();
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&watch, QStringLiteral("watch-empty"))));
}

TEST_F(WatchSourceScreenshotTest, WatchWithTwoConnections)
{
    ToolWatch watch;
    watch.AddDataRecordItem(1, QStringLiteral("MAP_M2:GeneralStatus"));
    watch.AddDataRecordItem(2, QStringLiteral("MAP_M2:Coordinated:SPlane"));
    watch.AddVariable(1, QStringLiteral("speed"));
    watch.AddVariable(1, QStringLiteral("accel"));
    watch.AddVariable(2, QStringLiteral("count"));
    watch.AddArray(1, QStringLiteral("pos [-4]"));
    watch.AddArray(2, QStringLiteral("data [3]"));
    // The window numbers 1 and 2 are those the items above were added under, which ties each name
    // to its rows.
    ConnectionStatus bench;
    bench.window = 1;
    bench.display = QStringLiteral("Bench");
    ConnectionStatus line;
    line.window = 2;
    line.display = QStringLiteral("Line 2");
    watch.SetWindowOrder({bench, line});
    int counter = 0;
    for (QTreeWidget* tree : {watch.DataRecordTree(), watch.VariableTree(), watch.ArrayTree()}) {
        for (int window = 0; window < tree->topLevelItemCount(); ++window)
            FillValues(tree->topLevelItem(window), counter);
        // Sized after the values are in, because the width follows the contents.
        for (int column = 0; column < tree->columnCount(); ++column)
            tree->resizeColumnToContents(column);
    }
    watch.move(40, 40);
    watch.show();
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&watch, QStringLiteral("watch"))));
}

TEST_F(WatchSourceScreenshotTest, SourceWithTheThreeRootsExpanded)
{
    ToolSource source;
    // Hidden while the model arrives, so no delayed rebuild replaces the tree filled below.
    source.SetViewState(CTervoTool::ViewHidden);
    ConnectionStatus status;
    status.window = 1;
    source.SetConnectionInfo(status);
    ControllerInfo model;
    model.flag = 0x1201;
    model.mapSet = QStringLiteral("MAP_M2");
    source.SetDeviceInfo(model, CommandNameSet());
    source.OnReloadCurrentDeviceInfo();
    source.SetViewState(CTervoTool::ViewShown);
    source.MergeVariables({{QStringLiteral("accel"), QStringLiteral("2000.0000")},
                           {QStringLiteral("speed"), QStringLiteral("100.0000")}});
    source.MergeArrays(
        {{QStringLiteral("a"), QStringLiteral("8")}, {QStringLiteral("pos"), QStringLiteral("4")}});
    QTreeWidget* tree = source.Tree();
    for (int top = 0; top < tree->topLevelItemCount(); ++top)
        tree->topLevelItem(top)->setExpanded(true);
    // Branches are reached by position, and child() returns null for a position that does not
    // exist. These lines therefore rely on the reload and the merges above having filled the tree,
    // and on the order of the roots.
    tree->topLevelItem(1)->child(0)->setExpanded(true);
    QTreeWidgetItem* dataRecord = tree->topLevelItem(2);
    QTreeWidgetItem* axes = dataRecord->child(dataRecord->childCount() - 1);
    axes->setExpanded(true);
    axes->child(0)->setExpanded(true);
    // Has to follow the expanding: a tree view measures the rows it has laid out, and those under
    // a collapsed item are not among them.
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
    source.move(40, 40);
    source.show();
    EXPECT_FALSE(IsFlatImage(SaveScreenshot(&source, QStringLiteral("source"))));
}

}  // namespace
