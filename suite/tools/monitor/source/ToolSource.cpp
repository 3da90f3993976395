/*
 * Shows a controller's data record map, its variables and its arrays in one tree, from which
 * selected rows can be dragged out as text. A reload builds the tree anew from the map file; after
 * that a timer asks the controller for the variables and the arrays in turn and merges each reply
 * under its root, so that rows still valid stay in place. The hidden Key column ties this
 * together: it finds parents and roots and supplies the dragged text. The lists of shown entries
 * mirror the children of the two roots index by index, so both must change together.
 */
#include "tools/monitor/source/ToolSource.h"

#include "ui_ToolSource.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "data/commands/HelpRequestText.h"
#include "data/records/DataRecordMap.h"
#include "framework/CHelpLauncher.h"
#include "framework/ProductInfo.h"
#include "framework/ToolDragText.h"
#include "framework/ToolKind.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QTreeWidgetItemIterator>

namespace {

// Split at the commas into the column labels, so no label can hold a comma and their number has to
// match kColumnCount.
const QString kHeader =
    QStringLiteral("Description,Name,Key,Operand,Length,Sort,Value,Unit,Offset,Bit,Map Info");
constexpr int kColumnCount = 11;
const QString kMapFile = QStringLiteral("map.xml");
const QString kVariablesKey = QStringLiteral("DEV_VAR");
const QString kArraysKey = QStringLiteral("DEV_ARRAY");
const QString kHelpTopic = QStringLiteral("MENU:SOURCE");
const QString kDataRecordText = QStringLiteral("Data Record");
constexpr int kPreferencesPage = 11;
constexpr int kControllerWaitMs = 500;
// Sort texts: map items count from 1000, the roots of variables and arrays follow them.
constexpr int kSortBase = 1000;
// Sort texts are compared as strings, not as numbers: four-digit texts still come in numeric
// order, but "999" comes after "3000".
constexpr int kNoSortPlace = 999;
const QString kVariablesSort = QStringLiteral("2000");
const QString kArraysSort = QStringLiteral("3000");

// The item of one map entry, with the columns a user or a drag needs.
QTreeWidgetItem* MakeMapItem(const RecordFieldDescriptor& descriptor)
{
    auto* item = new QTreeWidgetItem();
    item->setText(ToolSource::ColumnDescription, descriptor.display);
    item->setText(ToolSource::ColumnName, descriptor.name);
    item->setText(ToolSource::ColumnKey, descriptor.key);
    if (descriptor.kind == KindField) item->setText(ToolSource::ColumnOperand, descriptor.scope);
    item->setText(ToolSource::ColumnLength, QString::number(descriptor.length));
    // Blocks and their fields count from 1000 already, a type's fields from 0; the map set
    // itself has no place in a list.
    int sort =
        descriptor.sortIndex < kSortBase ? descriptor.sortIndex + kSortBase : descriptor.sortIndex;
    // An index of 5 has become 1005 by now and one of 1005 has stayed as it is; a key without a
    // colon replaces either with 999.
    if (!descriptor.key.contains(QLatin1Char(':'))) sort = kNoSortPlace;
    item->setText(ToolSource::ColumnSort, QString::number(sort));
    if (descriptor.kind == KindField && descriptor.dataType != DataBit)
        item->setText(ToolSource::ColumnUnit, descriptor.unit);
    item->setText(ToolSource::ColumnOffset, QString::number(descriptor.offset));
    if (descriptor.dataType == DataBit)
        item->setText(ToolSource::ColumnBit, QString::number(descriptor.bit));
    if (descriptor.kind == KindTypedField)
        item->setText(ToolSource::ColumnMapInfo, descriptor.typeName);
    return item;
}

// The first item at or below item whose Key equals key.
QTreeWidgetItem* FindByKey(QTreeWidgetItem* item, const QString& key)
{
    if (item->text(ToolSource::ColumnKey) == key) return item;
    for (int child = 0; child < item->childCount(); ++child) {
        if (QTreeWidgetItem* found = FindByKey(item->child(child), key)) return found;
    }
    return nullptr;
}

QTreeWidgetItem* MakeRoot(const QString& description, const QString& key, const QString& sort)
{
    auto* root = new QTreeWidgetItem();
    root->setText(ToolSource::ColumnDescription, description);
    root->setText(ToolSource::ColumnName, key);
    root->setText(ToolSource::ColumnKey, key);
    root->setText(ToolSource::ColumnSort, sort);
    // Without the selectable flag a root cannot be part of the selection, so it does not get into
    // a drag either.
    root->setFlags(Qt::ItemIsEnabled);
    return root;
}

// The value of the entry is not put into the tree, so a variable whose value alone changes needs
// no update of its row.
QTreeWidgetItem* MakeVariableItem(const SourceListEntry& entry)
{
    auto* item = new QTreeWidgetItem();
    item->setText(ToolSource::ColumnDescription, entry.first);
    item->setText(ToolSource::ColumnName, entry.first);
    item->setText(ToolSource::ColumnKey, entry.first);
    return item;
}

// Whether a reply of a list command is usable: sent, answered, not refused.
bool ListReply(CTervoClient* client, const QByteArray& command, QString& cleaned)
{
    QByteArray reply;
    const TervoError result =
        client->SendCommand(command, reply, CTervoClient::MODE_DELAY_CHECK, kControllerWaitMs);
    if (result < 0) return false;
    cleaned = CleanReply(reply, true, false);
    // A question mark anywhere in the reply counts as a refusal. The callers then skip the merge,
    // and the rows shown so far stay.
    return !cleaned.contains(QLatin1Char('?'));
}

}  // namespace

ToolSource::ToolSource(QWidget* parent)
    : CReloadingTool(parent), m_ui(std::make_unique<Ui::ToolSource>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/sources.png")));
    m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
    SetUpTree();
    // The tree's mouse events arrive at its viewport, not at the tree widget, so the filter has to
    // sit there.
    m_ui->TreeSource->viewport()->installEventFilter(this);
    connect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
    SetFloating(false);
}

ToolSource::~ToolSource()
{
    // Done while this object is still whole, so that the client's shutdown signal is disconnected
    // before the members go.
    SetClient(nullptr, nullptr);
    disconnect(m_ui->actionRedock, &QAction::triggered, this, &CTervoTool::OnRedockTool);
}

void ToolSource::SetUpTree()
{
    QTreeWidget* tree = m_ui->TreeSource;
    tree->setColumnCount(kColumnCount);
    tree->setHeaderLabels(kHeader.split(QLatin1Char(',')));
    for (int column = 0; column < kColumnCount; ++column) {
        const bool shown =
            column == ColumnDescription || column == ColumnOperand || column == ColumnUnit;
        tree->setColumnHidden(column, !shown);
    }
}

QTreeWidget* ToolSource::Tree() const
{
    return m_ui->TreeSource;
}

void ToolSource::ResizeColumns()
{
    for (int column = 0; column < kColumnCount; ++column)
        m_ui->TreeSource->resizeColumnToContents(column);
}

// ---- CTervoTool ----

void ToolSource::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // The old client is disconnected before the base call and the new one connected after it,
    // because m_client names a different client on either side of that call.
    if (m_client)
        disconnect(m_client, &CTervoClient::ChannelShutdown, this, &ToolSource::OnDisconnected);
    CReloadingTool::SetClient(client, worker);
    if (m_client)
        connect(m_client, &CTervoClient::ChannelShutdown, this, &ToolSource::OnDisconnected);
}

void ToolSource::SetConnectionInfo(ConnectionStatus status)
{
    CReloadingTool::SetConnectionInfo(status);
    SetConnected(IsClientConnected());
}

void ToolSource::SetFloating(bool floating)
{
    CReloadingTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    m_ui->ToolBar->setVisible(floating);
}

int ToolSource::GetToolKind() const
{
    return ToolKindSource;
}

void ToolSource::UpdateEnableState()
{
    if (m_connected) {
        // A running timer is left alone: starting it again would begin its period anew, and
        // frequent calls could keep putting the refresh off.
        if (!m_refreshTimer.isActive()) m_refreshTimer.start(kRefreshPeriodMs, this);
    } else {
        m_refreshTimer.stop();
    }
}

// ---- the tree ----

void ToolSource::AddMapItems(const QString& mapSet, const ControllerInfo& info, bool dataRecordRoot)
{
    RecordFieldTable table;
    DataRecordMap map(kMapFile);
    // The order of the keys matters: a parent is looked up among the items already in the tree, so
    // it has to come before its children. A key whose parent is not found becomes a top-level
    // item.
    const QStringList keys = map.Read(mapSet, table, info, false);
    QTreeWidget* tree = m_ui->TreeSource;
    for (const QString& key : keys) {
        const auto descriptor = table.find(key);
        if (descriptor == table.end()) continue;
        QTreeWidgetItem* parent = nullptr;
        if (key.count(QLatin1Char(':')) >= 1) {
            // Cuts off the last part of the key: "A:B:C" gives the parent key "A:B".
            const QString parentKey = key.section(QLatin1Char(':'), 0, -2);
            for (int top = 0; top < tree->topLevelItemCount() && !parent; ++top)
                parent = FindByKey(tree->topLevelItem(top), parentKey);
        }
        QTreeWidgetItem* item = MakeMapItem(*descriptor->second);
        if (parent) {
            parent->addChild(item);
        } else {
            // Only the description is replaced; name and key stay as the map gives them, so
            // children still find this item by its key.
            if (dataRecordRoot) item->setText(ColumnDescription, kDataRecordText);
            tree->addTopLevelItem(item);
        }
    }
}

void ToolSource::OnReloadCurrentDeviceInfo()
{
    QTreeWidget* tree = m_ui->TreeSource;
    // Clearing the tree deletes its items, so both lists of shown entries are emptied with it.
    // Otherwise the next merge would take old entries for children that are gone.
    tree->clear();
    m_shownVariables.clear();
    m_shownArrays.clear();
    // With a controller, the tree gets its own map, if it has data records, and the two roots that
    // the timer fills. Without one, it gets the maps of all devices the map file lists, and no
    // such roots, so the refreshes find nothing to fill.
    if (m_controller.flag != 0) {
        if (m_connectionStatus.dataRecords != 0)
            AddMapItems(m_controller.mapSet, m_controller, true);
        tree->addTopLevelItem(MakeRoot(QStringLiteral("Variables"), kVariablesKey, kVariablesSort));
        tree->addTopLevelItem(MakeRoot(QStringLiteral("Array"), kArraysKey, kArraysSort));
    } else {
        DataRecordMap map(kMapFile);
        for (const MapDeviceEntry& device : map.ListDevices())
            AddMapItems(device.name, ControllerInfo(), false);
    }
    // An item can be expanded only once it belongs to a tree, so this waits until all top-level
    // items have been added.
    for (int top = 0; top < tree->topLevelItemCount(); ++top)
        tree->topLevelItem(top)->setExpanded(true);
    ResizeColumns();
    tree->sortItems(ColumnSort, Qt::AscendingOrder);
    CReloadingTool::OnReloadCurrentDeviceInfo();
}

QTreeWidgetItem* ToolSource::FindRoot(const QString& key) const
{
    // Without the recursive flag only top-level items are searched, and this kind of match ignores
    // case.
    const QList<QTreeWidgetItem*> roots =
        m_ui->TreeSource->findItems(key, Qt::MatchFixedString, ColumnKey);
    return roots.isEmpty() ? nullptr : roots.first();
}

void ToolSource::AddArrayItem(QTreeWidgetItem* root, int at, const SourceListEntry& entry)
{
    // Filled before it joins the tree, so the view hears of one row, not of every element.
    auto* item = new QTreeWidgetItem();
    ResizeArrayItem(item, entry);
    root->insertChild(at, item);
}

// Serves new and existing items alike: it rewrites the texts and then adds or removes elements at
// the end only. For "POS" with size 16 the description is "POS [16]", name and key are "POS
// [-16]", and the elements have the keys "POS [0]" to "POS [15]".
void ToolSource::ResizeArrayItem(QTreeWidgetItem* item, const SourceListEntry& entry)
{
    const QString& name = entry.first;
    const int size = entry.second.toInt();
    item->setText(ColumnDescription, name + QStringLiteral(" [") + entry.second + QLatin1Char(']'));
    item->setText(ColumnName, name + QStringLiteral(" [-") + entry.second + QLatin1Char(']'));
    item->setText(ColumnKey, item->text(ColumnName));
    item->setText(ColumnValue, entry.second);
    // takeChild() hands the element over to the caller, so it has to be deleted here.
    while (item->childCount() > size)
        delete item->takeChild(item->childCount() - 1);
    QList<QTreeWidgetItem*> added;
    for (int index = item->childCount(); index < size; ++index) {
        auto* element = new QTreeWidgetItem();
        const QString text = QString::number(index);
        element->setText(ColumnDescription, QLatin1Char('[') + text + QLatin1Char(']'));
        element->setText(ColumnName, text);
        element->setText(ColumnKey, name + QStringLiteral(" [") + text + QLatin1Char(']'));
        added << element;
    }
    // Added in one call, so a large array does not announce each element to the view separately.
    item->addChildren(added);
}

// Walks both lists side by side and changes only the rows that differ, which keeps the selection
// and expansion of the others. Both lists must be in ascending order of name, as QString compares
// them. With A and C shown and B and C incoming, A is removed, B is inserted before C, and C is
// left untouched.
void ToolSource::Merge(QTreeWidgetItem* root, QList<SourceListEntry>& shown,
                       const QList<SourceListEntry>& incoming, bool arrays)
{
    int j = 0;
    for (int i = 0; i < incoming.size();) {
        const SourceListEntry& entry = incoming[i];
        if (j >= shown.size() || entry.first < shown[j].first) {
            if (arrays)
                AddArrayItem(root, j, entry);
            else
                root->insertChild(j, MakeVariableItem(entry));
            shown.insert(j, entry);
            ++i;
            ++j;
        } else if (entry.first > shown[j].first) {
            // The child and its entry go together to keep the indexes equal. Neither index moves
            // on, because the next shown entry now stands at j and has to be compared with the
            // same incoming one.
            delete root->takeChild(j);
            shown.removeAt(j);
        } else {
            // Names are equal here. Only an array with a new size needs work, and its item is
            // resized in place instead of being replaced.
            if (arrays && entry.second.toInt() != shown[j].second.toInt()) {
                ResizeArrayItem(root->child(j), entry);
                shown[j] = entry;
            }
            ++i;
            ++j;
        }
    }
    // Entries left over after the last incoming one are gone from the controller. An empty
    // incoming list therefore clears the root.
    while (shown.size() > j) {
        delete root->takeChild(j);
        shown.removeAt(j);
    }
}

void ToolSource::MergeVariables(const QList<SourceListEntry>& variables)
{
    if (QTreeWidgetItem* root = FindRoot(kVariablesKey))
        Merge(root, m_shownVariables, variables, false);
}

void ToolSource::MergeArrays(const QList<SourceListEntry>& arrays)
{
    if (QTreeWidgetItem* root = FindRoot(kArraysKey)) Merge(root, m_shownArrays, arrays, true);
}

void ToolSource::RefreshVariables()
{
    // Checked before sending, so no command goes out when the tree has no root to take the answer.
    if (!IsCmdEnabled() || FindRoot(kVariablesKey) == nullptr) return;
    QString cleaned;
    if (ListReply(m_client, QByteArrayLiteral("LV\r"), cleaned))
        MergeVariables(ParseVariableList(cleaned));
}

void ToolSource::RefreshArrays()
{
    // Arrays are also not asked for while the view is docked, a condition that RefreshVariables()
    // does not have.
    if (!IsCmdEnabled() || GetViewState() == ViewDocked || FindRoot(kArraysKey) == nullptr) return;
    QString cleaned;
    if (ListReply(m_client, QByteArrayLiteral("LA\r"), cleaned))
        MergeArrays(ParseArrayList(cleaned));
}

// ---- drag ----

QString ToolSource::SelectionDragText() const
{
    QList<ToolDragItem> items;
    for (QTreeWidgetItemIterator it(m_ui->TreeSource, QTreeWidgetItemIterator::Selected); *it;
         ++it) {
        QTreeWidgetItem* top = *it;
        // Climbs to the top-level item, because the key of the root decides the drag kind, while
        // the item's own key is what gets dragged.
        while (top->parent())
            top = top->parent();
        items.append({ToolDragKindOfRoot(top->text(ColumnKey)), (*it)->text(ColumnKey)});
    }
    // The empty text tells StartDrag() that there is nothing to drag.
    if (items.isEmpty()) return QString();
    return WriteToolDragText(ToolKindKey(GetToolKind()), m_connectionStatus.window, items);
}

bool ToolSource::StartDrag()
{
    const QString text = SelectionDragText();
    if (text.isEmpty()) return false;
    auto* mime = new QMimeData();
    // The mime data belongs to the drag once it is set there. exec() then returns only when the
    // drag has ended, and the result is true even if nothing accepted the drop.
    mime->setText(text);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    return true;
}

bool ToolSource::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ui->TreeSource->viewport()) return CReloadingTool::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // Only the place is noted. The press still reaches the tree, which can update its
        // selection before a drag reads it.
        if (press->button() == Qt::LeftButton) m_dragOrigin = press->pos();
        return false;
    }
    if (event->type() != QEvent::MouseMove) return false;
    auto* move = static_cast<QMouseEvent*>(event);
    if (!(move->buttons() & Qt::LeftButton)) return false;
    // A short move belongs to the tree's own selection.
    if ((move->pos() - m_dragOrigin).manhattanLength() < QApplication::startDragDistance())
        return false;
    // With nothing selected the move goes on to the tree as usual; only a move that led to a drag
    // is kept from it.
    if (!StartDrag()) return false;
    event->accept();
    return true;
}

// ---- timer, slots ----

void ToolSource::timerEvent(QTimerEvent* event)
{
    // Timers other than the refresh timer are left to the base class.
    if (event->timerId() != m_refreshTimer.timerId()) {
        CReloadingTool::timerEvent(event);
        return;
    }
    // A tool that is not in the shown state sends no commands, though its timer keeps running.
    if (GetViewState() != ViewShown || !IsCmdEnabled()) return;
    if (m_refreshArraysNext)
        RefreshArrays();
    else
        RefreshVariables();
    // Switched whether or not the request succeeded, so a failing list does not hold up the other.
    // Each list gets every second tick, which is twice kRefreshPeriodMs.
    m_refreshArraysNext = !m_refreshArraysNext;
    ResizeColumns();
}

void ToolSource::changeEvent(QEvent* event)
{
    CReloadingTool::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Retranslating writes the form's own texts back, so the texts set in code, here and in
        // SetUpTree(), have to be applied again.
        m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
        SetUpTree();
    }
}

void ToolSource::OnDisconnected()
{
    // Replaces the lost controller's data with an empty controller and an empty command set.
    SetDeviceInfo(ControllerInfo(), CommandNameSet());
}

void ToolSource::on_actionPreferences_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint());
}

void ToolSource::on_actionToolHelp_triggered()
{
    HelpLauncher()->ShowHelp(
        BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), HelpMenu, kHelpTopic));
}

// Rows that come into view can hold longer texts than the columns were fitted to.
void ToolSource::on_TreeSource_itemExpanded(QTreeWidgetItem*)
{
    ResizeColumns();
}

// The columns can become narrower again once the longer rows are folded away.
void ToolSource::on_TreeSource_itemCollapsed(QTreeWidgetItem*)
{
    ResizeColumns();
}
