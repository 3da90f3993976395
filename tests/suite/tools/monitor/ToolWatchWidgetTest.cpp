// The Watch window offscreen: its lists, the window order, drops, the rows they add, Delete and
// the per-window settings. The fixture map (data/map.xml beside this test) has map sets MS and
// MT; in MS, block Axis holds Speed (_SPA), SpeedMax (_SMA) and Mode (_MDA), block Extra a
// typed field Both with Low (_LOB) and High (_HIB).

#include "tools/monitor/watch/ToolWatch.h"

#include "support/suite/framework/ProfileSandbox.h"
#include "support/suite/framework/QtPrinters.h"
#include "support/suite/framework/WidgetApplication.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives a ToolWatch through its public calls, with no client set, and compares the rows, poll
// sets and pending requests that result. Each test starts with a fresh watch inside its own
// profile sandbox. The helpers flatten the trees and the poll commands into string lists, so one
// comparison covers content, nesting and order together. The tests use window ids freely, because
// adding an item for an id is enough to create its window row.
class ToolWatchWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the watch is built, so the fixture map's directory is in place for its whole
        // life. The path is joined from string literals at compile time.
        qputenv("TERVO_DATA_DIR",
                QByteArrayLiteral(TERVO_SOURCE_DIR_DEFAULT "/tests/suite/tools/monitor/data"));
        // Qt needs an application object before the first widget is constructed, so this must
        // precede the ToolWatch.
        EnsureWidgetApplication();
        m_sandbox = std::make_unique<ProfileSandbox>();
        m_watch = std::make_unique<ToolWatch>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the watch is destroyed while the sandbox and the environment
        // variable still exist, so nothing its destructor does can run outside them.
        m_watch.reset();
        m_sandbox.reset();
        qunsetenv("TERVO_DATA_DIR");
    }

    // Column 0 of every row below the window row, depth first, "/" between levels.
    static QStringList Rows(QTreeWidgetItem* windowRow, const QString& prefix = QString())
    {
        // Each row is listed before its own children, so an array "a" with the element "[1]" gives
        // "a", "a/[1]".
        QStringList rows;
        // A window without a row yields an empty list, the same result as a window row without
        // children. Tests that must tell the two apart call FindWindowRow themselves.
        if (windowRow == nullptr) return rows;
        for (int child = 0; child < windowRow->childCount(); ++child) {
            QTreeWidgetItem* row = windowRow->child(child);
            rows << prefix + row->text(0);
            rows += Rows(row, prefix + row->text(0) + QLatin1Char('/'));
        }
        return rows;
    }
    QStringList DataRows(int window)
    {
        return Rows(ToolWatch::FindWindowRow(m_watch->DataRecordTree(), window));
    }
    QStringList VariableRows(int window)
    {
        return Rows(ToolWatch::FindWindowRow(m_watch->VariableTree(), window));
    }
    QStringList ArrayRows(int window)
    {
        return Rows(ToolWatch::FindWindowRow(m_watch->ArrayTree(), window));
    }
    // Only the window id is filled in. The position in the list matters as well, since the
    // settings are stored and restored by position.
    static QList<ConnectionEntry> Entries(const QList<int>& windows)
    {
        QList<ConnectionEntry> entries;
        for (int window : windows) {
            ConnectionEntry entry;
            entry.window = window;
            entries << entry;
        }
        return entries;
    }
    // The name must be the object name of an existing stacked widget, because the result is used
    // directly. In these tests index 0 is the page of an empty list and index 1 the page of a list
    // with rows.
    int Page(const char* stacked)
    {
        return m_watch->findChild<QStackedWidget*>(QLatin1String(stacked))->currentIndex();
    }
    // Collects the array queries of all windows, in poll set order. Variables do not appear here;
    // a poll set marks them with hasVariables, so this list can be empty while a poll set remains.
    QStringList AllCommands()
    {
        QStringList commands;
        for (const WatchPollSet& set : m_watch->PollSets())
            for (const WatchArrayQuery& query : set.queries)
                commands << query.command;
        return commands;
    }

    // Declared before the watch, so that member destruction, which runs in reverse order, also
    // takes the watch first.
    std::unique_ptr<ProfileSandbox> m_sandbox;
    std::unique_ptr<ToolWatch> m_watch;
};

TEST_F(ToolWatchWidgetTest, ConstructionShowsHintPagesAndSplitHeaders)
{
    EXPECT_EQ(m_watch->GetToolKind(), 4);
    EXPECT_EQ(m_watch->size(), QSize(712, 625));
    EXPECT_EQ(Page("StackedDataRecord"), 0);
    EXPECT_EQ(Page("StackedVariable"), 0);
    EXPECT_EQ(Page("StackedArray"), 0);
    const struct {
        QTreeWidget* tree;
        QStringList headers;
        // The columns that stay visible. Each column is checked in both directions: column 5, for
        // example, must be visible in the data record tree and hidden in the other two.
        QList<int> shown;
    } cases[] = {
        {m_watch->DataRecordTree(),
         QStringLiteral("Data,Data Value,Window ID,Key,Sort,Information").split(QLatin1Char(',')),
         {0, 1, 5}},
        {m_watch->VariableTree(),
         {QStringLiteral("Variables"), QStringLiteral("Value"), QStringLiteral("Window ID"),
          QStringLiteral("Key"), QStringLiteral("Sort"), QString()},
         {0, 1}},
        {m_watch->ArrayTree(),
         QStringLiteral("Array,Value,Window ID,Key,Sort,Index").split(QLatin1Char(',')),
         {0, 1}},
    };
    for (const auto& row : cases) {
        ASSERT_EQ(row.tree->columnCount(), 6);
        QStringList headers;
        for (int column = 0; column < 6; ++column) {
            headers << row.tree->headerItem()->text(column);
            EXPECT_EQ(row.tree->isColumnHidden(column), !row.shown.contains(column)) << column;
        }
        EXPECT_EQ(headers, row.headers);
    }
    // The splitter is the drop target; the drop test sends its events to this same widget.
    EXPECT_TRUE(m_watch->findChild<QSplitter*>(QStringLiteral("SplitterDisplay"))->acceptDrops());
}

TEST_F(ToolWatchWidgetTest, WindowOrderNamesAndSortsWindowRows)
{
    for (int window : {3, 5, 7})
        m_watch->AddVariable(window, QStringLiteral("x"));
    ConnectionStatus first;
    first.window = 5;
    first.display = QStringLiteral("Bench");
    ConnectionStatus second;
    second.window = 3;  // no display name: the status text
    // Attached before the view state changes, so the count below covers SetViewState and
    // SetWindowOrder together.
    QSignalSpy requests(m_watch.get(), &CTervoTool::FireRequestAllChannel);
    m_watch->SetViewState(CTervoTool::ViewShown);
    m_watch->SetWindowOrder({first, second});

    QTreeWidget* tree = m_watch->VariableTree();
    // The sort text is 1000 plus the position in the given order: window 5 is at position 0 and
    // gets 1000, window 3 at position 1 gets 1001. Window 7 is not in the order and gets 9999.
    // Rows stand in descending order of that text, so the first page of the order comes last.
    const struct {
        const char* name;
        const char* window;
        const char* sort;
    } expected[] = {
        {"Unknown", "7", "9999"}, {"Disconnected", "3", "1001"}, {"Bench", "5", "1000"}};
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(tree->topLevelItem(row)->text(0), QLatin1String(expected[row].name));
        EXPECT_EQ(tree->topLevelItem(row)->text(2), QLatin1String(expected[row].window));
        EXPECT_EQ(tree->topLevelItem(row)->text(4), QLatin1String(expected[row].sort));
        EXPECT_TRUE(tree->topLevelItem(row)->isExpanded());
    }
    EXPECT_EQ(requests.count(), 1);

    // While the view is hidden, a new window order asks for no channels, so the count stays at 1.
    m_watch->SetViewState(CTervoTool::ViewHidden);
    m_watch->SetWindowOrder({first});
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Unknown"));
}

TEST_F(ToolWatchWidgetTest, DropsAreReadAndRefusedTextsIgnored)
{
    QSignalSpy orderRequests(m_watch.get(), &CTervoTool::FireRequestWindowOrder);
    QSplitter* splitter = m_watch->findChild<QSplitter*>(QStringLiteral("SplitterDisplay"));
    // The text is split at "$" into a tag, a source, the window id and the items, which are
    // separated by "#". The tag is case-sensitive, as the second case shows, but the item kinds
    // are not: "dev_array" is read like "DEV_ARRAY". An item of another kind, such as "OTHER:z",
    // does not make the drop fail.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"TERVOSUITE$Source$2$DEV_VAR:speed#dev_array:a [1]#DEV_MAP:MS:Axis:Mode#OTHER:z", true},
        {"tervosuite$Source$2$DEV_VAR:other", false},
        {"TERVOSUITE$Source", false},
        {"plain text", false},
    };
    for (const auto& row : cases) {
        // The events only point to the mime data, so it has to live until both have been
        // delivered.
        auto* mime = new QMimeData();
        mime->setText(QLatin1String(row.text));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter, &enter);
        EXPECT_EQ(enter.isAccepted(), row.accepted) << row.text;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Clears the accepted flag, so that a drop found accepted below was accepted by the
        // watch's handling.
        drop.ignore();
        QCoreApplication::sendEvent(splitter, &drop);
        EXPECT_EQ(drop.isAccepted(), row.accepted) << row.text;
        delete mime;
    }
    // One request for the window order over all four cases: the three refused texts raise none.
    EXPECT_EQ(orderRequests.count(), 1);
    EXPECT_EQ(VariableRows(2), QStringList{QStringLiteral("speed")});
    EXPECT_EQ(ArrayRows(2), (QStringList{QStringLiteral("a"), QStringLiteral("a/[1]")}));
    // The dropped map key MS:Axis:Mode is shown by its scope text, not by its field name.
    EXPECT_EQ(DataRows(2), QStringList{QStringLiteral("_MDA")});
    EXPECT_EQ(Page("StackedDataRecord"), 1);
    EXPECT_EQ(Page("StackedVariable"), 1);
    EXPECT_EQ(Page("StackedArray"), 1);
}

TEST_F(ToolWatchWidgetTest, DataRecordItemsFromMapKeys)
{
    const struct {
        QStringList keys;
        QStringList rows;
    } cases[] = {
        // A block adds every field with a scope, in descending order of the scope text.
        {{QStringLiteral("MS:Axis")},
         {QStringLiteral("_SPA"), QStringLiteral("_SMA"), QStringLiteral("_MDA")}},
        // A field adds the fields whose keys it is a prefix of.
        {{QStringLiteral("MS:Axis:Speed")}, {QStringLiteral("_SPA"), QStringLiteral("_SMA")}},
        {{QStringLiteral("MS:Axis:Mode"), QStringLiteral("MS:Axis:Mode")},
         {QStringLiteral("_MDA")}},
        // A typed field's rows go under the typed field when it has a row, else the window.
        {{QStringLiteral("MS:Extra:Both")}, {QStringLiteral("_LOB"), QStringLiteral("_HIB")}},
        {{QStringLiteral("MS:Axis:Nothing"), QStringLiteral("NOMAP:Axis")}, {}},
    };
    // Incremented before use, so the cases take windows 11 to 15 and their rows never mix. The
    // lookups below rely on this numbering.
    int window = 10;
    for (const auto& row : cases) {
        ++window;
        for (const QString& key : row.keys)
            m_watch->AddDataRecordItem(window, key);
        EXPECT_EQ(DataRows(window), row.rows) << row.keys.join(QLatin1Char(' ')).toStdString();
    }
    // Each window row waits for its subscription; the map set is its key.
    EXPECT_EQ(m_watch->PendingSubscriptions().size(), 5);
    EXPECT_EQ(ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 11)->text(3),
              QStringLiteral("MS"));
    // Window 12 belongs to the MS:Axis:Speed case. Its first child is _SPA, because "_SPA" sorts
    // above "_SMA" in descending order.
    QTreeWidgetItem* speed = ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 12)->child(0);
    EXPECT_EQ(speed->text(3), QStringLiteral("MS:Axis:Speed"));
    EXPECT_EQ(speed->text(5), QStringLiteral("Speed"));
}

TEST_F(ToolWatchWidgetTest, VariablesInNameOrderOncePerWindow)
{
    // Six names leave three rows: the second "speed" is a duplicate, and the names with a
    // semicolon or a space are refused.
    for (const char* name : {"speed", "accel", "zeta", "speed", "bad;name", "x y"})
        m_watch->AddVariable(1, QLatin1String(name));
    m_watch->AddVariable(2, QStringLiteral("speed"));
    EXPECT_EQ(VariableRows(1), (QStringList{QStringLiteral("accel"), QStringLiteral("speed"),
                                            QStringLiteral("zeta")}));
    EXPECT_EQ(VariableRows(2), QStringList{QStringLiteral("speed")});
    // The entry exists as soon as the variable is added, before any poll. The window id is part of
    // the key, so the same name in two windows keeps two values.
    EXPECT_TRUE(m_watch->LastValues().contains(QStringLiteral("1$DEV_VAR$speed")));
    EXPECT_TRUE(m_watch->LastValues().contains(QStringLiteral("2$DEV_VAR$speed")));
    // One poll set for each window; the assertion also guards the index below.
    ASSERT_EQ(m_watch->PollSets().size(), 2);
    EXPECT_TRUE(m_watch->PollSets()[0].hasVariables);
}

TEST_F(ToolWatchWidgetTest, ArrayElementsAndWholeArrays)
{
    // Spaces around the name and before the bracket are dropped, so the command reads "MG a[2]".
    m_watch->AddArray(1, QStringLiteral(" a [2] "));
    EXPECT_EQ(AllCommands(), QStringList{QStringLiteral("MG a[2]\r")});
    // A negative index stands for a whole array of that size: -4 adds the elements 0 to 3. Element
    // 2 is already there and is not added twice.
    m_watch->AddArray(1, QStringLiteral("a [-4]"));
    EXPECT_EQ(ArrayRows(1),
              (QStringList{QStringLiteral("a"), QStringLiteral("a/[0]"), QStringLiteral("a/[1]"),
                           QStringLiteral("a/[2]"), QStringLiteral("a/[3]")}));
    // With elements 0 to 3 all present, one QU command over that range replaces the single-element
    // MG.
    EXPECT_EQ(AllCommands(), QStringList{QStringLiteral("QU a[],0,3,1\r")});

    // A present element changes nothing, not even the queries' last results.
    m_watch->OnUpdateArray(QStringLiteral("1$DEV_ARRAY$a[2]"), QStringLiteral("5"));
    // Plants a marker in the live query. This works because PollSets() gives access to the watch's
    // own list; rebuilding the queries would lose the marker and fail the check below.
    const_cast<QList<WatchPollSet>&>(m_watch->PollSets())[0].queries[0].result =
        QStringLiteral("kept");
    m_watch->AddArray(1, QStringLiteral("a[2]"));
    EXPECT_EQ(m_watch->PollSets()[0].queries[0].result, QStringLiteral("kept"));

    // An index that is no number counts as 0; names and sizes that must not reach the
    // controller are not added.
    m_watch->AddArray(2, QStringLiteral("b[x]"));
    for (const char* refused : {"c;XQ[1]", "d[-2000000000]", "e[16000]", "[3]"})
        m_watch->AddArray(3, QLatin1String(refused));
    EXPECT_EQ(ArrayRows(2), (QStringList{QStringLiteral("b"), QStringLiteral("b/[0]")}));
    EXPECT_TRUE(ArrayRows(3).isEmpty());
    // The highest index accepted: 15999 is added, while 16000 was refused above.
    m_watch->AddArray(3, QStringLiteral("e[15999]"));
    EXPECT_EQ(ArrayRows(3), (QStringList{QStringLiteral("e"), QStringLiteral("e/[15999]")}));
}

TEST_F(ToolWatchWidgetTest, DeleteTakesRowsAndCleansUp)
{
    m_watch->AddDataRecordItem(1, QStringLiteral("MS:Axis:Mode"));
    m_watch->AddDataRecordItem(2, QStringLiteral("MS:Axis:Speed"));
    m_watch->AddArray(1, QStringLiteral("a[3]"));
    m_watch->AddVariable(1, QStringLiteral("x"));

    // One of two rows: the subscription stays.
    QTreeWidgetItem* window2 = ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 2);
    // The key MS:Axis:Speed gave window 2 two rows, _SPA and _SMA, so one is left after this.
    m_watch->DeleteRows(m_watch->DataRecordTree(), {window2->child(0)});
    EXPECT_TRUE(m_watch->PendingRemovals().isEmpty());
    // The last row of a window: the window row goes, its request is withdrawn.
    QTreeWidgetItem* window1 = ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 1);
    m_watch->DeleteRows(m_watch->DataRecordTree(), {window1->child(0)});
    ASSERT_EQ(m_watch->PendingRemovals().size(), 1);
    EXPECT_EQ(m_watch->PendingRemovals()[0].window, 1);
    // Looked up again by id, since the row window1 pointed to is gone.
    EXPECT_EQ(ToolWatch::FindWindowRow(m_watch->DataRecordTree(), 1), nullptr);
    // The list keeps its page because window 2 still has a row.
    EXPECT_EQ(Page("StackedDataRecord"), 1);

    // The last element: array row and window row go, and with them the poll commands.
    QTreeWidgetItem* element =
        ToolWatch::FindWindowRow(m_watch->ArrayTree(), 1)->child(0)->child(0);
    m_watch->DeleteRows(m_watch->ArrayTree(), {element});
    EXPECT_EQ(m_watch->ArrayTree()->topLevelItemCount(), 0);
    EXPECT_EQ(Page("StackedArray"), 0);
    EXPECT_FALSE(m_watch->LastValues().contains(QStringLiteral("1$DEV_ARRAY$a[3]")));
    EXPECT_TRUE(AllCommands().isEmpty());
    ASSERT_EQ(m_watch->PollSets().size(), 1);  // the variable keeps it

    // A window row with its children.
    m_watch->DeleteRows(m_watch->VariableTree(), {m_watch->VariableTree()->topLevelItem(0)});
    // Deleting the window row also drops the stored values of its children, and with no variable
    // or array left the poll set goes too.
    EXPECT_TRUE(m_watch->LastValues().isEmpty());
    EXPECT_TRUE(m_watch->PollSets().isEmpty());
    EXPECT_EQ(Page("StackedVariable"), 0);
}

TEST_F(ToolWatchWidgetTest, SettingsPerWindowRoundTrip)
{
    m_watch->AddDataRecordItem(4, QStringLiteral("MS:Axis:Mode"));
    m_watch->AddVariable(4, QStringLiteral("speed"));
    m_watch->AddArray(6, QStringLiteral("pos[2]"));
    // Positions count from 1 in the file: window 4 is stored as 1, window 5, which has no rows, as
    // 2, and window 6 as 3.
    const QList<ConnectionEntry> entries = Entries({4, 5, 6});
    m_watch->SaveWindowSettings(QStringLiteral("Profile"), 1, entries, true);

    QSettings file(m_sandbox->SettingsFile(), QSettings::IniFormat);
    // The index 1 passed to SaveWindowSettings becomes group 2, as QSettings arrays number their
    // entries from 1.
    file.beginGroup(QStringLiteral("Profile/Watch/Windows/2"));
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"DataRecord/1/HasData", true},
        {"DataRecord/1/Keys/1/Key", QStringLiteral("_MDA")},
        {"DataRecord/1/Keys/1/Info", QStringLiteral("Mode")},
        {"DataRecord/2/HasData", false},
        {"Variable/1/HasData", true},
        {"Variable/1/Keys/1/Key", QStringLiteral("speed")},
        {"Variable/3/HasData", false},
        {"Array/3/HasData", true},
        {"Array/3/Keys/1/Key", QStringLiteral("pos[2]")},
        {"Array/size", 3},
    };
    // Compared as text, because an INI file gives its values back as strings.
    for (const auto& row : cases)
        EXPECT_EQ(file.value(QLatin1String(row.key)).toString(), row.value.toString()) << row.key;
    // A window without data gets its HasData flag but no key list.
    EXPECT_FALSE(file.contains(QStringLiteral("DataRecord/2/Keys/size")));

    // Restored under other window ids, by position; fewer ids leave the rest out.
    ToolWatch restored;
    // Window 40 takes what window 4 saved and window 50 the empty second entry. The array of
    // window 6 was third and has no id here, so the array tree stays empty.
    restored.RestoreWindowSettings(QStringLiteral("Profile"), 1, Entries({40, 50}), true);
    QTreeWidgetItem* record = ToolWatch::FindWindowRow(restored.DataRecordTree(), 40);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->child(0)->text(0), QStringLiteral("_MDA"));
    EXPECT_TRUE(record->child(0)->text(3).isEmpty());  // keyed by the next map-set check
    EXPECT_EQ(record->child(0)->text(5), QStringLiteral("Mode"));
    EXPECT_NE(ToolWatch::FindWindowRow(restored.VariableTree(), 40), nullptr);
    EXPECT_EQ(restored.ArrayTree()->topLevelItemCount(), 0);
}

}  // namespace
