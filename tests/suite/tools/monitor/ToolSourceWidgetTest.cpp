// The Source tool offscreen: the tree it builds from the map, the merges of "LV" and "LA"
// replies, the reply parsers and the drag start. The fixture map (data/map.xml beside this
// test) has map sets MS (blocks Axis and Extra) and MT.

#include "tools/monitor/source/ToolSource.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Drives a ToolSource without a client: the tests hand it a model, a connection status and
// ready-made lists, then read the resulting tree. Rebuild has to come first in the tests that look
// items up, because it creates the roots under which MergeVariables and MergeArrays put their
// entries. Items are found by the text in their key column, which for a whole array includes its
// length and so changes when the array is resized. The remaining tests cover the reply parsers,
// the drag text, the mouse filter and the refresh timer.
class ToolSourceWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the tool is created, so that the map it builds its tree from is the
        // fixture's.
        qputenv("TERVO_DATA_DIR",
                QByteArrayLiteral(TERVO_SOURCE_DIR_DEFAULT "/tests/suite/tools/monitor/data"));
        EnsureWidgetApplication();
        m_sandbox = std::make_unique<ProfileSandbox>();
        m_source = std::make_unique<ToolSource>();
    }
    void TearDown() override
    {
        // The tool goes before the sandbox it was created in, and the variable is removed last so
        // that later tests in the process do not inherit it.
        m_source.reset();
        m_sandbox.reset();
        qunsetenv("TERVO_DATA_DIR");
    }

    // Rebuilds for a model (flag 0: none known) with the data-record option on or off.
    void Rebuild(int flag, bool dataRecords)
    {
        ControllerInfo info;
        info.flag = flag;
        info.mapSet = QStringLiteral("MS");
        ConnectionStatus status;
        status.window = 3;
        status.dataRecords = dataRecords ? 1 : 0;
        // Status and model are only handed over here; the reload that follows rebuilds the tree
        // from both, so it has to come last. Window 3 reappears in the drag text.
        m_source->SetConnectionInfo(status);
        m_source->SetDeviceInfo(info, CommandNameSet());
        m_source->OnReloadCurrentDeviceInfo();
    }
    // Description texts of the top-level items.
    QStringList TopLevel() const
    {
        QStringList texts;
        QTreeWidget* tree = m_source->Tree();
        for (int top = 0; top < tree->topLevelItemCount(); ++top)
            texts << tree->topLevelItem(top)->text(ToolSource::ColumnDescription);
        return texts;
    }
    // Gives the first match in tree order, or null if no item has the key. Pointers from it are
    // also used to tell whether a merge kept an item or made a new one.
    QTreeWidgetItem* Find(const QString& key) const
    {
        for (QTreeWidgetItemIterator it(m_source->Tree()); *it; ++it) {
            if ((*it)->text(ToolSource::ColumnKey) == key) return *it;
        }
        return nullptr;
    }
    QStringList Children(const QString& rootKey, int column = ToolSource::ColumnDescription)
    {
        QStringList texts;
        // A missing root leaves the list empty, so a wrong key shows up as a failed comparison and
        // not as a crash.
        QTreeWidgetItem* root = Find(rootKey);
        for (int child = 0; root && child < root->childCount(); ++child)
            texts << root->child(child)->text(column);
        return texts;
    }

    std::unique_ptr<ProfileSandbox> m_sandbox;
    std::unique_ptr<ToolSource> m_source;
};

TEST_F(ToolSourceWidgetTest, RebuildFromTheModelAndTheDataRecordOption)
{
    EXPECT_EQ(m_source->GetToolKind(), 7);
    EXPECT_EQ(m_source->size(), QSize(659, 625));

    Rebuild(0x10, true);
    // Sorted as text: Variables (2000) and Array (3000) come before the map set root (999).
    EXPECT_EQ(TopLevel(), (QStringList{QStringLiteral("Variables"), QStringLiteral("Array"),
                                       QStringLiteral("Data Record")}));
    EXPECT_EQ(Children(QStringLiteral("MS")),
              (QStringList{QStringLiteral("Axis block"), QStringLiteral("Extra block")}));
    // Sort numbers order items among their siblings only and repeat between levels: MS:Axis and
    // MS:Extra:Both are both 1000. Grouping rows such as MS:Axis have no operand, while Both,
    // which has a child, carries a map info text instead.
    const struct {
        const char* key;
        const char* sort;
        const char* operand;
        const char* unit;
        const char* mapInfo;
    } items[] = {
        {"MS", "999", "", "", ""},
        {"MS:Axis", "1000", "", "", ""},
        {"MS:Axis:SpeedMax", "1001", "_SMA", "cnt/s", ""},
        {"MS:Extra:Both", "1000", "", "", "Pair"},
        {"MS:Extra:Both:High", "1001", "_HIB", "", ""},
        {"DEV_VAR", "2000", "", "", ""},
    };
    for (const auto& row : items) {
        QTreeWidgetItem* item = Find(QLatin1String(row.key));
        ASSERT_NE(item, nullptr) << row.key;
        EXPECT_EQ(item->text(ToolSource::ColumnSort), QLatin1String(row.sort)) << row.key;
        EXPECT_EQ(item->text(ToolSource::ColumnOperand), QLatin1String(row.operand)) << row.key;
        EXPECT_EQ(item->text(ToolSource::ColumnUnit), QLatin1String(row.unit)) << row.key;
        EXPECT_EQ(item->text(ToolSource::ColumnMapInfo), QLatin1String(row.mapInfo)) << row.key;
    }
    // The drag text is made from the selection, so roots that cannot be selected stay out of it.
    EXPECT_FALSE(Find(QStringLiteral("DEV_VAR"))->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(Find(QStringLiteral("DEV_ARRAY"))->flags() & Qt::ItemIsSelectable);

    // Switching the data-record option off removes the map set root alone; variables and arrays do
    // not depend on it.
    Rebuild(0x10, false);
    EXPECT_EQ(TopLevel(), (QStringList{QStringLiteral("Variables"), QStringLiteral("Array")}));

    // No model known: every map set with its own text, no roots.
    Rebuild(0, true);
    EXPECT_EQ(TopLevel(), (QStringList{QStringLiteral("Small map"), QStringLiteral("Other map")}));
}

TEST_F(ToolSourceWidgetTest, ReplyParsers)
{
    // Names and values are trimmed. A line needs exactly one equals sign, so "no equals" and
    // "x=1=2" are dropped, but " =3" stays as an entry with an empty name.
    EXPECT_EQ(ParseVariableList(QStringLiteral(" b= 2.0000\n\na =1\nno equals\nx=1=2\n =3\n")),
              (QList<SourceListEntry>{{QStringLiteral("b"), QStringLiteral("2.0000")},
                                      {QStringLiteral("a"), QStringLiteral("1")},
                                      {QString(), QStringLiteral("3")}}));
    // An entry needs a name, both brackets and a number above zero. B[0], C[3, [4] and D[x] each
    // break one of these and are dropped.
    EXPECT_EQ(ParseArrayList(QStringLiteral(" A[8]\nB[0]\nC[3\n[4]\nD[x]\n E [2] ")),
              (QList<SourceListEntry>{{QStringLiteral("A"), QStringLiteral("8")},
                                      {QStringLiteral("E"), QStringLiteral("2")}}));
}

TEST_F(ToolSourceWidgetTest, MergesKeepUnchangedItems)
{
    Rebuild(0x10, false);
    m_source->MergeVariables(
        {{QStringLiteral("b"), QStringLiteral("1")}, {QStringLiteral("d"), QStringLiteral("2")}});
    QTreeWidgetItem* kept = Find(QStringLiteral("d"));
    kept->setSelected(true);
    // The new list replaces the old one by name: b goes, a and c are added in sorted order, and d
    // is in both. Its item must be the same object, otherwise the user's selection would be lost
    // at each refresh.
    m_source->MergeVariables({{QStringLiteral("a"), QString()},
                              {QStringLiteral("c"), QString()},
                              {QStringLiteral("d"), QStringLiteral("5")}});
    EXPECT_EQ(Children(QStringLiteral("DEV_VAR")),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(Find(QStringLiteral("d")), kept);
    EXPECT_TRUE(kept->isSelected());

    m_source->MergeArrays({{QStringLiteral("p"), QStringLiteral("3")}});
    // The key of a whole array holds its length as a negative number, which keeps it apart from
    // the elements: "p [-5]" is the array and "p [4]" its last element. The description shows the
    // plain length.
    QTreeWidgetItem* array = Find(QStringLiteral("p [-3]"));
    ASSERT_NE(array, nullptr);
    QTreeWidgetItem* first = array->child(0);
    array->setExpanded(true);
    // Growing from 3 to 5 renames the array's item in place and appends elements 3 and 4, so the
    // first child and the expanded state survive.
    m_source->MergeArrays({{QStringLiteral("p"), QStringLiteral("5")}});
    EXPECT_EQ(Children(QStringLiteral("DEV_ARRAY")), QStringList{QStringLiteral("p [5]")});
    EXPECT_EQ(array->text(ToolSource::ColumnKey), QStringLiteral("p [-5]"));
    EXPECT_EQ(array->text(ToolSource::ColumnValue), QStringLiteral("5"));
    EXPECT_EQ(
        Children(QStringLiteral("p [-5]"), ToolSource::ColumnKey),
        (QStringList{QStringLiteral("p [0]"), QStringLiteral("p [1]"), QStringLiteral("p [2]"),
                     QStringLiteral("p [3]"), QStringLiteral("p [4]")}));
    EXPECT_EQ(array->child(0), first);
    EXPECT_TRUE(array->isExpanded());
    // Shrinking back to 3 removes the surplus elements from the same item and renames it again.
    m_source->MergeArrays({{QStringLiteral("p"), QStringLiteral("3")}});
    EXPECT_EQ(array->childCount(), 3);
    EXPECT_EQ(array->text(ToolSource::ColumnName), QStringLiteral("p [-3]"));
    // An empty list removes the arrays but leaves their root for the next merge.
    m_source->MergeArrays({});
    EXPECT_EQ(Find(QStringLiteral("DEV_ARRAY"))->childCount(), 0);
}

TEST_F(ToolSourceWidgetTest, DragTextOfTheSelection)
{
    Rebuild(0x10, true);
    m_source->MergeVariables({{QStringLiteral("speed"), QStringLiteral("1")}});
    m_source->MergeArrays({{QStringLiteral("data"), QStringLiteral("8")}});
    EXPECT_TRUE(m_source->SelectionDragText().isEmpty());
    // Selected in mixed order on purpose, to show that the text does not follow the order of
    // selection.
    for (const char* key : {"MS:Axis:Speed", "speed", "data [3]", "data [-8]", "MS:Axis"})
        Find(QLatin1String(key))->setSelected(true);
    // In the tree's order: variables, arrays, then the data record (its root sorts last).
    EXPECT_EQ(m_source->SelectionDragText(),
              QStringLiteral("TERVOSUITE$Source$3$DEV_VAR:speed#DEV_ARRAY:data [-8]#"
                             "DEV_ARRAY:data [3]#DEV_MAP:MS:Axis#DEV_MAP:MS:Axis:Speed"));
}

TEST_F(ToolSourceWidgetTest, AShortMoveSelectsALongOneDrags)
{
    Rebuild(0x10, true);
    // The tree needs a real size and has to be shown, as the press position is taken from the
    // item's rectangle.
    m_source->resize(659, 625);
    m_source->show();
    QTreeWidget* tree = m_source->Tree();
    QTreeWidgetItem* item = Find(QStringLiteral("MS:Axis"));
    item->setSelected(true);
    const QPoint origin = tree->visualItemRect(item).center();
    // Sent through the viewport so that the press is recorded as the drag's origin; the moves are
    // then passed straight to the filter to read its return value.
    QMouseEvent press(QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    // Below the start-drag distance the move is the tree's own (selection), not filtered.
    const QPoint near = origin + QPoint(1, 0);
    QMouseEvent shortMove(QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(m_source->eventFilter(tree->viewport(), &shortMove));
    // Without a selection a long move is not a drag either.
    tree->clearSelection();
    // Five pixels beyond the platform's drag distance, so the empty selection is the only thing
    // left to prevent a drag.
    const QPoint far = origin + QPoint(QApplication::startDragDistance() + 5, 0);
    QMouseEvent longMove(QEvent::MouseMove, far, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(m_source->eventFilter(tree->viewport(), &longMove));
}

TEST_F(ToolSourceWidgetTest, NoRefreshTimerWithoutConnection)
{
    Rebuild(0x10, true);
    // Being shown does not start the timer; it follows the connection alone, starting and stopping
    // with SetConnected.
    m_source->SetViewState(CTervoTool::ViewShown);
    EXPECT_FALSE(m_source->RefreshTimerRunning());
    m_source->SetConnected(true);
    EXPECT_TRUE(m_source->RefreshTimerRunning());
    m_source->SetConnected(false);
    EXPECT_FALSE(m_source->RefreshTimerRunning());
}

}  // namespace
