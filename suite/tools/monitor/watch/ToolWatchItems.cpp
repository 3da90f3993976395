// The Watch's rows: what a drop or a restore adds, and what the Delete menu takes away.

#include "tools/monitor/watch/ToolWatch.h"

#include "ui_ToolWatch.h"

#include "client/transfer/ArrayTable.h"
#include "data/records/WatchKeys.h"
#include "framework/ToolDragText.h"

#include <QMenu>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Data-record keys are paths: in "S:A:B", "S" is the map set and "S:A" the key of the row above.
const QChar kKeySeparator = QLatin1Char(':');

// The first row at or below root whose Key column equals key.
QTreeWidgetItem* FindRowByKey(QTreeWidgetItem* root, const QString& key)
{
    if (root->text(ToolWatch::ColumnKey) == key) return root;
    for (int child = 0; child < root->childCount(); ++child) {
        if (QTreeWidgetItem* found = FindRowByKey(root->child(child), key)) return found;
    }
    return nullptr;
}

// Whether a row below windowRow (not the window row itself) has this key.
bool HasRowWithKey(QTreeWidgetItem* windowRow, const QString& key)
{
    // Starts at the children because the window row's own key is the map set's name, which is not
    // an item.
    for (int child = 0; child < windowRow->childCount(); ++child) {
        if (FindRowByKey(windowRow->child(child), key)) return true;
    }
    return false;
}

bool HasChildNamed(QTreeWidgetItem* parent, const QString& name)
{
    for (int child = 0; child < parent->childCount(); ++child) {
        if (parent->child(child)->text(ToolWatch::ColumnName) == name) return true;
    }
    return false;
}

// The window's element rows, as the index of each.
int ElementIndex(QTreeWidgetItem* element)
{
    return element->text(ToolWatch::ColumnInfo).toInt();
}

}  // namespace

// Looks at top-level rows only: the rows below carry the same window number, so a recursive search
// would find them too. The whole text must match, so window 1 does not find window 12.
QTreeWidgetItem* ToolWatch::FindWindowRow(QTreeWidget* tree, int window)
{
    const QList<QTreeWidgetItem*> rows =
        tree->findItems(QString::number(window), Qt::MatchFixedString, ColumnWindow);
    return rows.isEmpty() ? nullptr : rows.first();
}

QTreeWidgetItem* ToolWatch::FindOrAddWindowRow(QTreeWidget* tree, int window)
{
    if (QTreeWidgetItem* row = FindWindowRow(tree, window)) return row;
    auto* row = new QTreeWidgetItem(tree);
    row->setText(ColumnWindow, QString::number(window));
    return row;
}

// The subscription is queued only when the window row is new, so a window asks once however many
// items are dropped on it. Nothing is sent here; ApplySubscriptions does that when the launcher
// grants the page.
QTreeWidgetItem* ToolWatch::FindOrAddDataRecordWindow(int window, const QString& mapSet)
{
    if (QTreeWidgetItem* row = FindWindowRow(m_ui->TreeDataRecord, window)) return row;
    QTreeWidgetItem* row = FindOrAddWindowRow(m_ui->TreeDataRecord, window);
    row->setText(ColumnKey, mapSet);
    m_pendingSubscriptions.append({window, -1, 0});
    return row;
}

void ToolWatch::ShowTreePage(QTreeWidget* tree)
{
    QStackedWidget* stack = tree == m_ui->TreeDataRecord  ? m_ui->StackedDataRecord
                            : tree == m_ui->TreeVariables ? m_ui->StackedVariable
                                                          : m_ui->StackedArray;
    stack->setCurrentIndex(kTreePageIndex);
}

void ToolWatch::ShowHintPageWhenEmpty(QTreeWidget* tree)
{
    QStackedWidget* stack = tree == m_ui->TreeDataRecord  ? m_ui->StackedDataRecord
                            : tree == m_ui->TreeVariables ? m_ui->StackedVariable
                                                          : m_ui->StackedArray;
    stack->setCurrentIndex(tree->topLevelItemCount() == 0 ? kHintPageIndex : kTreePageIndex);
}

// True means that the text was a tool drag text, not that rows were added: the Add methods
// silently pass over names and sizes they do not accept. Any kind other than variable and array is
// taken as a data-record item.
bool ToolWatch::DropText(const QString& text)
{
    ToolDragText drop;
    if (!ReadToolDragText(text, drop)) return false;
    for (const ToolDragItem& item : drop.items) {
        switch (item.kind) {
        case DragKindVariable:
            AddVariable(drop.window, item.key);
            break;
        case DragKindArray:
            AddArray(drop.window, item.key);
            break;
        default:
            AddDataRecordItem(drop.window, item.key);
            break;
        }
    }
    return true;
}

// Adds without looking for duplicates, which is left to the caller. The scope becomes the row's
// name, and CheckMapSets later matches on that name when the map set changes.
void ToolWatch::AppendDataRecordRow(QTreeWidgetItem* parent, int window,
                                    const RecordFieldDescriptor& descriptor)
{
    auto* row = new QTreeWidgetItem(parent);
    row->setText(ColumnName, descriptor.scope);
    row->setText(ColumnWindow, QString::number(window));
    row->setText(ColumnKey, descriptor.key);
    row->setText(ColumnInfo, descriptor.display);
}

void ToolWatch::AddDataRecordItem(int window, const QString& mapKey)
{
    const QStringList parts = mapKey.split(kKeySeparator, Qt::KeepEmptyParts);
    QTreeWidgetItem* windowRow = FindOrAddDataRecordWindow(window, parts.first());
    WatchMapSet* mapSet = FindMapSet(parts.first(), true);

    QTreeWidgetItem* parent = nullptr;
    // For "S:A:B" this looks for the row "S:A" and falls back to the window row if that was not
    // dropped before. For "S:A" it looks for "S", which is the window row's own key.
    if (parts.size() >= 2) parent = FindRowByKey(windowRow, mapKey.section(kKeySeparator, 0, -2));
    if (parent == nullptr) parent = windowRow;

    const auto found = mapSet->table.find(mapKey);
    if (found != mapSet->table.end()) {
        const RecordFieldDescriptor& dropped = *found->second;
        // The dropped item is already there under this parent, so nothing is added or sorted.
        if (HasChildNamed(parent, dropped.scope)) return;
        if (!dropped.scope.isEmpty()) AppendDataRecordRow(parent, window, dropped);
        // Keys that begin with the dropped one come along, and their rows go beside the dropped
        // row, under the same parent, not below it. Keys that already have a row in this window
        // are left out, the dropped key among them. Entries without a scope have no name to show
        // and get no row.
        for (const QString& key : mapSet->keys) {
            if (key.isEmpty() || !key.startsWith(mapKey) || HasRowWithKey(windowRow, key)) continue;
            const auto descriptor = mapSet->table.find(key);
            if (descriptor == mapSet->table.end() || descriptor->second->scope.isEmpty()) continue;
            AppendDataRecordRow(parent, window, *descriptor->second);
        }
    }
    m_ui->TreeDataRecord->sortItems(ColumnName, Qt::DescendingOrder);
    ShowTreePage(m_ui->TreeDataRecord);
}

// The settings give only the name and descriptor text, so row and window row start without a key.
// The empty key differs from any map set name a connected controller reports, which makes
// CheckMapSets look at the window.
void ToolWatch::AddRestoredDataRecordItem(int window, const QString& text,
                                          const QString& information)
{
    QTreeWidgetItem* windowRow = FindOrAddDataRecordWindow(window, QString());
    auto* row = new QTreeWidgetItem(windowRow);
    row->setText(ColumnName, text);
    row->setText(ColumnWindow, QString::number(window));
    row->setText(ColumnInfo, information);
    m_ui->TreeDataRecord->sortItems(ColumnName, Qt::DescendingOrder);
    ShowTreePage(m_ui->TreeDataRecord);
}

void ToolWatch::AddVariable(int window, const QString& name)
{
    // Names reach the controller inside "MG name": identifiers only.
    if (!ArrayTable::IsArrayName(name)) return;
    QTreeWidgetItem* windowRow = FindOrAddWindowRow(m_ui->TreeVariables, window);
    // The names are kept in ascending order. With rows a and c, adding b stops at c and goes in at
    // place 1; without a greater name the new row goes to the end.
    int place = windowRow->childCount();
    for (int child = 0; child < windowRow->childCount(); ++child) {
        const QString shown = windowRow->child(child)->text(ColumnName);
        if (shown == name) return;
        if (shown > name) {
            place = child;
            break;
        }
    }
    // Made without a parent, because a row constructed with one is appended to it at once and
    // could not be placed in order.
    auto* row = new QTreeWidgetItem();
    row->setText(ColumnName, name);
    row->setText(ColumnWindow, QString::number(window));
    row->setText(ColumnKey, BuildVariableWatchKey(window, name));
    windowRow->insertChild(place, row);
    m_lastValues.insert(row->text(ColumnKey), QString());

    // The set must be in the list before RebuildArrayQueries, which creates none for variables. It
    // starts with hasVariables false; the rebuild finds the row inserted above, sets the flag, and
    // so does not discard the set as empty.
    const bool hasSet =
        std::any_of(m_pollSets.begin(), m_pollSets.end(),
                    [window](const WatchPollSet& set) { return set.window == window; });
    if (!hasSet) m_pollSets.append(WatchPollSet{window, {}, false});
    ShowTreePage(m_ui->TreeVariables);
    RebuildArrayQueries();
}

// "name[5]" adds element 5, and "name[-5]" adds elements 0 to 4. Without brackets the index text
// is empty and counts as 0, so a bare name adds element 0. A missing closing bracket lets the
// index run to the end of the key.
void ToolWatch::AddArray(int window, const QString& key)
{
    const int open = key.indexOf(QLatin1Char('['));
    const QString name = key.left(open).trimmed();
    const int close = key.indexOf(QLatin1Char(']'), open + 1);
    const QString indexText =
        open < 0 ? QString() : key.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    const int index = indexText.toInt();  // not a number: 0
    // Names reach the controller inside "QU name[]" and "MG name[i]"; sizes make rows.
    if (!ArrayTable::IsArrayName(name) || index >= kMaxArrayElements || index < -kMaxArrayElements)
        return;

    QTreeWidgetItem* windowRow = FindOrAddWindowRow(m_ui->TreeArray, window);
    QTreeWidgetItem* arrayRow = nullptr;
    int place = windowRow->childCount();
    for (int child = 0; child < windowRow->childCount(); ++child) {
        const QString shown = windowRow->child(child)->text(ColumnName);
        if (shown == name) {
            arrayRow = windowRow->child(child);
            break;
        }
        if (shown > name) {
            place = child;
            break;
        }
    }
    if (arrayRow == nullptr) {
        arrayRow = new QTreeWidgetItem();
        arrayRow->setText(ColumnName, name);
        arrayRow->setText(ColumnWindow, QString::number(window));
        windowRow->insertChild(place, arrayRow);
    }

    // Element rows stay in index order; only missing ones are inserted.
    bool added = false;
    // A negative index is a count: -5 gives 0 to 4. The check above admits -16000, which gives 0
    // to 15999, but not index 16000.
    const int first = index >= 0 ? index : 0;
    const int last = index >= 0 ? index : -index - 1;
    // child is not reset between elements, so one pass merges the new rows into the old. With rows
    // 0 and 3 present, adding 0 to 3 keeps 0, inserts 1 and 2 at places 1 and 2, and then meets 3
    // again.
    int child = 0;
    for (int element = first; element <= last; ++element) {
        while (child < arrayRow->childCount() && ElementIndex(arrayRow->child(child)) < element)
            ++child;
        if (child < arrayRow->childCount() && ElementIndex(arrayRow->child(child)) == element)
            continue;
        auto* row = new QTreeWidgetItem();
        row->setText(ColumnName, QLatin1Char('[') + QString::number(element) + QLatin1Char(']'));
        row->setText(ColumnWindow, QString::number(window));
        row->setText(ColumnKey, BuildArrayWatchKey(window, name, element));
        row->setText(ColumnInfo, QString::number(element));
        arrayRow->insertChild(child, row);
        // The empty entry marks the element as watched; without it ShowArrayResults would refuse
        // its values.
        m_lastValues.insert(row->text(ColumnKey), QString());
        added = true;
    }
    ShowTreePage(m_ui->TreeArray);
    if (added) RebuildArrayQueries();
}

// ---- Delete ----

void ToolWatch::on_TreeDataRecord_customContextMenuRequested(const QPoint& position)
{
    ShowDeleteMenu(m_ui->TreeDataRecord, position);
}

void ToolWatch::on_TreeVariables_customContextMenuRequested(const QPoint& position)
{
    ShowDeleteMenu(m_ui->TreeVariables, position);
}

void ToolWatch::on_TreeArray_customContextMenuRequested(const QPoint& position)
{
    ShowDeleteMenu(m_ui->TreeArray, position);
}

void ToolWatch::ShowDeleteMenu(QTreeWidget* tree, const QPoint& position)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty()) return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    // exec returns null when the menu is closed without a choice, so nothing is deleted then.
    if (menu.exec(tree->viewport()->mapToGlobal(position)) == remove) DeleteRows(tree, selected);
}

// From here on, values that a running turn brings for these elements are refused. Window and array
// rows have no key of their own, and removing the empty key does nothing.
void ToolWatch::ForgetRowKeys(QTreeWidgetItem* row)
{
    m_lastValues.remove(row->text(ColumnKey));
    for (int child = 0; child < row->childCount(); ++child)
        ForgetRowKeys(row->child(child));
}

void ToolWatch::DeleteRows(QTreeWidget* tree, const QList<QTreeWidgetItem*>& selected)
{
    const bool dataRecord = tree == m_ui->TreeDataRecord;
    // A row under a selected row goes with it: only the outermost selected rows are taken out.
    QList<QTreeWidgetItem*> taken;
    // Deleting a row frees its children too. If an array and one of its elements are both
    // selected, only the array may go into taken, or the element would be freed twice.
    for (QTreeWidgetItem* row : selected) {
        bool underSelected = false;
        for (QTreeWidgetItem* up = row->parent(); up; up = up->parent())
            underSelected = underSelected || selected.contains(up);
        if (!underSelected) taken << row;
    }
    for (QTreeWidgetItem* row : taken) {
        if (row->parent() == nullptr) {
            // Rows are only detached here and stay alive until qDeleteAll, since their text is
            // still read below.
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(row));
            if (dataRecord) m_pendingRemovals.append({row->text(ColumnWindow).toInt(), -1, 0});
        } else {
            row->parent()->removeChild(row);
        }
        // Data-record rows have no entries in m_lastValues, so only the polled lists need this.
        if (!dataRecord) ForgetRowKeys(row);
    }

    // Clean-up: arrays without elements, then windows without rows.
    for (int window = tree->topLevelItemCount() - 1; window >= 0; --window) {
        QTreeWidgetItem* windowRow = tree->topLevelItem(window);
        if (tree == m_ui->TreeArray) {
            for (int array = windowRow->childCount() - 1; array >= 0; --array) {
                if (windowRow->child(array)->childCount() == 0) delete windowRow->takeChild(array);
            }
        }
        if (windowRow->childCount() > 0) continue;
        // The window lost its last row, so its subscription ends too. A window row that was itself
        // selected has already left the tree and is not queued a second time.
        if (dataRecord) m_pendingRemovals.append({windowRow->text(ColumnWindow).toInt(), -1, 0});
        delete tree->takeTopLevelItem(window);
    }
    qDeleteAll(taken);
    ShowHintPageWhenEmpty(tree);
    // After the clean-up, so that deleted elements drop out of the commands and windows with
    // nothing left lose their poll set. Data records are not polled and need no rebuild.
    if (!dataRecord) RebuildArrayQueries();
}
