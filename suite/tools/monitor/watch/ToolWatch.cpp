/*
 * Shows watched data-record fields, variables and array elements in three trees, each with a
 * top-level row per window and the watched rows beneath it. Rows come in by a drop on the splitter
 * or from the stored settings. One timer refreshes the data-record rows, the other asks by signal
 * for the channels. SetWindowOrder matches the window rows with the current connections, and the
 * save and restore methods share one settings layout. On destruction the pollers must end before
 * the requests are withdrawn and the client is let go.
 */
#include "tools/monitor/watch/ToolWatch.h"

#include "ui_ToolWatch.h"

#include "client/channel/CTervoClient.h"
#include "data/commands/HelpRequestText.h"
#include "data/records/DataRecordMap.h"
#include "framework/CHelpLauncher.h"
#include "framework/ProductInfo.h"
#include "framework/ToolDragText.h"
#include "framework/ToolKind.h"
#include "settings/SettingsAccess.h"
#include "tools/monitor/watch/WatchPoller.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMimeData>
#include <QTimerEvent>

namespace {

const QString kDataRecordHeader = QStringLiteral("Data,Data Value,Window ID,Key,Sort,Information");
const QString kVariableHeader = QStringLiteral("Variables,Value,Window ID,Key,Sort,");
const QString kArrayHeader = QStringLiteral("Array,Value,Window ID,Key,Sort,Index");
constexpr int kColumnCount = 6;
constexpr int kPreferencesPage = 8;
const QString kHelpTopic = QStringLiteral("MENU:WATCH");

// Settings keys.
const QString kWindowsArray = QStringLiteral("Windows");
const QString kSplitterGeometryKey = QStringLiteral("SpliterGeometry");
const QString kSplitterStateKey = QStringLiteral("SpliterState");
const QString kDataRecordArray = QStringLiteral("DataRecord");
const QString kVariableArray = QStringLiteral("Variable");
const QString kArrayArray = QStringLiteral("Array");
const QString kHasDataKey = QStringLiteral("HasData");
const QString kKeysArray = QStringLiteral("Keys");
const QString kKeyKey = QStringLiteral("Key");
const QString kInfoKey = QStringLiteral("Info");
const QString kVariableKind = QStringLiteral("DEV_VAR");
const QString kArrayKind = QStringLiteral("DEV_ARRAY");

// The part of a row key after the '$' that follows its kind: the variable name, or the
// element's "name[index]".
QString KeyAfterKind(const QString& key, const QString& kind)
{
    // Only a '$' after the kind counts, so "A$DEV_VAR$speed" gives "speed" for DEV_VAR. A key
    // without the kind, or without a '$' after it, gives an empty string, which
    // RestoreWindowSettings passes over.
    const int kindAt = key.indexOf(kind);
    if (kindAt < 0) return QString();
    const int dollar = key.indexOf(QLatin1Char('$'), kindAt);
    return dollar < 0 ? QString() : key.mid(dollar + 1);
}

}  // namespace

ToolWatch::ToolWatch(QWidget* parent) : CTervoTool(parent), m_ui(std::make_unique<Ui::ToolWatch>())
{
    m_ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon/watch.png")));
    m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
    SetUpTrees();
    SetFloating(false);

    // The map-set cache: every map set of the map file, read once.
    DataRecordMap map(QStringLiteral("map.xml"));
    for (const MapDeviceEntry& device : map.ListDevices())
        FindMapSet(device.name, true);

    // Drops are taken on the splitter, so eventFilter has to see its events.
    m_ui->SplitterDisplay->installEventFilter(this);
    m_refreshTimer.start(kRefreshPeriodMs, this);
    m_channelRequestTimer.start(ChannelRequestPeriodMs(), this);
}

ToolWatch::~ToolWatch()
{
    m_refreshTimer.stop();
    m_channelRequestTimer.stop();
    // The pollers first: each waits for its command in flight, while its client is still there.
    m_pollers.clear();
    // Withdraw what the Watch asked of the clients that are still there, so their controllers
    // stop streaming records nobody reads.
    for (auto& channel : m_recordChannels) {
        if (channel->client) WithdrawRequest(*channel, channel->client);
    }
    // Also cuts the ChannelShutdown connection made when the client was set.
    SetClient(nullptr, nullptr);
}

// The environment variable can only shorten the period: text that is no number, a value of zero or
// less, or one above kChannelRequestPeriodMs gives that constant. The result is fixed on the first
// call, so changing the variable later has no effect.
int ToolWatch::ChannelRequestPeriodMs()
{
    static const int period = [] {
        bool isNumber = false;
        const int value = qEnvironmentVariableIntValue(kChannelRequestPeriodVariable, &isNumber);
        return isNumber && value > 0 && value <= kChannelRequestPeriodMs ? value
                                                                         : kChannelRequestPeriodMs;
    }();
    return period;
}

// Runs in the constructor and again after a language change, so it must be harmless to repeat on
// trees that already hold rows.
void ToolWatch::SetUpTrees()
{
    const struct {
        QTreeWidget* tree;
        const QString& header;
        QList<int> hidden;
    } trees[] = {
        {m_ui->TreeDataRecord, kDataRecordHeader, {ColumnWindow, ColumnKey, ColumnSort}},
        {m_ui->TreeVariables, kVariableHeader, {ColumnWindow, ColumnKey, ColumnSort, ColumnInfo}},
        {m_ui->TreeArray, kArrayHeader, {ColumnWindow, ColumnKey, ColumnSort, ColumnInfo}},
    };
    for (const auto& entry : trees) {
        entry.tree->setColumnCount(kColumnCount);
        // KeepEmptyParts keeps the empty last heading of kVariableHeader; without it that tree
        // would get five labels for its six columns.
        entry.tree->setHeaderLabels(entry.header.split(QLatin1Char(','), Qt::KeepEmptyParts));
        for (int column : entry.hidden)
            entry.tree->setColumnHidden(column, true);
        ResizeColumns(entry.tree);
    }
}

QTreeWidget* ToolWatch::DataRecordTree() const
{
    return m_ui->TreeDataRecord;
}

QTreeWidget* ToolWatch::VariableTree() const
{
    return m_ui->TreeVariables;
}

QTreeWidget* ToolWatch::ArrayTree() const
{
    return m_ui->TreeArray;
}

void ToolWatch::ResizeColumns(QTreeWidget* tree)
{
    for (int column = 0; column < kColumnCount; ++column)
        tree->resizeColumnToContents(column);
}

// ---- CTervoTool ----

void ToolWatch::SetClient(CTervoClient* client, CProcCommand* worker)
{
    // The signal connection follows the client: the old client is disconnected before the base
    // class call, the new one connected after it. Without the disconnect, setting the same client
    // twice would run OnDisconnected twice for one signal.
    if (m_client)
        disconnect(m_client, &CTervoClient::ChannelShutdown, this, &ToolWatch::OnDisconnected);
    CTervoTool::SetClient(client, worker);
    if (m_client)
        connect(m_client, &CTervoClient::ChannelShutdown, this, &ToolWatch::OnDisconnected);
}

void ToolWatch::SetConnectionInfo(ConnectionStatus status)
{
    CTervoTool::SetConnectionInfo(status);
    SetConnected(IsClientConnected());
}

// The redock action and the tool bar are shown only while the tool floats. The constructor passes
// false, so both start hidden.
void ToolWatch::SetFloating(bool floating)
{
    CTervoTool::SetFloating(floating);
    m_ui->actionRedock->setVisible(floating);
    m_ui->ToolBar->setVisible(floating);
}

int ToolWatch::GetToolKind() const
{
    return ToolKindWatch;
}

void ToolWatch::UpdateEnableState()
{
    m_ui->MenuBar->setEnabled(m_connected);
}

// Works in two passes: each window row is first marked "Unknown" with sort text 9999, then the
// rows whose window is in the order get their name and place. A row whose window has gone would
// otherwise keep its old name.
void ToolWatch::SetWindowOrder(QList<ConnectionStatus> order)
{
    CTervoTool::SetWindowOrder(order);
    EndPollersOutside(order);
    const QList<QTreeWidget*> trees = {m_ui->TreeDataRecord, m_ui->TreeVariables, m_ui->TreeArray};
    for (QTreeWidget* tree : trees) {
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            tree->topLevelItem(row)->setText(ColumnSort, QStringLiteral("9999"));
            tree->topLevelItem(row)->setText(ColumnName, QStringLiteral("Unknown"));
        }
    }
    for (int position = 0; position < order.size(); ++position) {
        for (QTreeWidget* tree : trees) {
            QTreeWidgetItem* row = FindWindowRow(tree, order[position].window);
            // A window with nothing watched in this tree has no row here, which is normal.
            if (row == nullptr) continue;
            row->setText(ColumnName, order[position].DisplayText());
            // Counting from 1000 keeps the texts at four digits, so that comparing them as text
            // agrees with their numbers. Three tabs and one unknown window come out as 9999, 1002,
            // 1001, 1000.
            row->setText(ColumnSort, QString::number(1000 + position));
        }
    }
    for (QTreeWidget* tree : trees) {
        tree->expandAll();
        ResizeColumns(tree);
        // Four-digit sort texts: unknown windows first, then from the last tab to the first.
        tree->sortItems(ColumnSort, Qt::DescendingOrder);
    }
    // Asks at once, without waiting for the next tick of the channel request timer, which emits
    // the same signal.
    if (GetViewState() != ViewHidden) emit FireRequestAllChannel(this);
}

// The values lie under the group, the tool's key and Windows[index]; there each tree has an array
// with one element per connection, holding HasData and a nested Keys array. Elements go by the
// position in entries, not by window number. RestoreWindowSettings walks the same nesting, so both
// must change together.
void ToolWatch::SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                   bool write)
{
    CTervoTool::SaveWindowSettings(group, index, entries, write);
    if (!write) return;
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    settings.beginWriteArray(kWindowsArray, entries.size());
    settings.setArrayIndex(index);
    settings.setValue(kSplitterGeometryKey, m_ui->SplitterDisplay->saveGeometry());
    settings.setValue(kSplitterStateKey, m_ui->SplitterDisplay->saveState());

    const struct {
        const QString& array;
        QTreeWidget* tree;
    } lists[] = {{kDataRecordArray, m_ui->TreeDataRecord},
                 {kVariableArray, m_ui->TreeVariables},
                 {kArrayArray, m_ui->TreeArray}};
    for (const auto& list : lists) {
        settings.beginWriteArray(list.array, entries.size());
        for (int position = 0; position < entries.size(); ++position) {
            settings.setArrayIndex(position);
            QTreeWidgetItem* windowRow = FindWindowRow(list.tree, entries[position].window);
            // Written when false as well, so that a restore skips this position and does not pick
            // up keys left there by an earlier save.
            settings.setValue(kHasDataKey, windowRow != nullptr);
            if (windowRow == nullptr) continue;
            QList<QTreeWidgetItem*> rows;
            for (int child = 0; child < windowRow->childCount(); ++child) {
                QTreeWidgetItem* row = windowRow->child(child);
                // The array tree is one level deeper: window, array, element. Its elements are
                // what gets stored, so an array row without elements leaves no key.
                if (list.tree != m_ui->TreeArray) {
                    rows << row;
                    continue;
                }
                for (int element = 0; element < row->childCount(); ++element)
                    rows << row->child(element);
            }
            settings.beginWriteArray(kKeysArray, rows.size());
            for (int key = 0; key < rows.size(); ++key) {
                settings.setArrayIndex(key);
                // A data-record row is stored by its name and information texts, the others by the
                // part of the row key after the kind, which is the text a restore hands to
                // AddVariable or AddArray.
                if (list.tree == m_ui->TreeDataRecord) {
                    settings.setValue(kKeyKey, rows[key]->text(ColumnName));
                    settings.setValue(kInfoKey, rows[key]->text(ColumnInfo));
                } else {
                    const QString& kind =
                        list.tree == m_ui->TreeVariables ? kVariableKind : kArrayKind;
                    settings.setValue(kKeyKey, KeyAfterKind(rows[key]->text(ColumnKey), kind));
                }
            }
            settings.endArray();
        }
        settings.endArray();
    }
    // Each begin call needs its end call, innermost first; one too few would put later values
    // under the wrong key.
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    settings.sync();
}

// With read false only the base class restores and the trees keep their rows. Otherwise the trees
// are emptied first, so that old rows do not mix with the stored ones.
void ToolWatch::RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                                      bool read)
{
    CTervoTool::RestoreWindowSettings(group, index, entries, read);
    if (!read) return;
    m_ui->TreeDataRecord->clear();
    m_ui->TreeVariables->clear();
    m_ui->TreeArray->clear();
    SettingsAccess settings;
    settings.beginGroup(group);
    settings.beginGroup(ToolKindKey(GetToolKind()));
    settings.beginReadArray(kWindowsArray);
    settings.setArrayIndex(index);
    m_ui->SplitterDisplay->restoreGeometry(settings.value(kSplitterGeometryKey).toByteArray());
    m_ui->SplitterDisplay->restoreState(settings.value(kSplitterStateKey).toByteArray());

    for (const QString& array : {kDataRecordArray, kVariableArray, kArrayArray}) {
        const int stored = settings.beginReadArray(array);
        // Both limits matter: with four positions stored and two connections now, positions 0 and
        // 1 are read and the rest ignored.
        for (int position = 0; position < stored && position < entries.size(); ++position) {
            settings.setArrayIndex(position);
            if (!settings.value(kHasDataKey, false).toBool()) continue;
            // The stored position is turned into the window number of the connection now at that
            // place, so rows follow the position even if window numbers have changed.
            const int window = entries[position].window;
            const int keys = settings.beginReadArray(kKeysArray);
            for (int key = 0; key < keys; ++key) {
                settings.setArrayIndex(key);
                const QString text = settings.value(kKeyKey).toString();
                if (text.isEmpty()) continue;
                if (array == kDataRecordArray)
                    AddRestoredDataRecordItem(window, text, settings.value(kInfoKey).toString());
                else if (array == kVariableArray)
                    AddVariable(window, text);
                else
                    AddArray(window, text);
            }
            settings.endArray();
        }
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
    settings.endGroup();
    // Comes after the rows of all three lists are in, so that the column widths take them into
    // account.
    for (QTreeWidget* tree : {m_ui->TreeDataRecord, m_ui->TreeVariables, m_ui->TreeArray}) {
        tree->expandAll();
        ResizeColumns(tree);
        ShowHintPageWhenEmpty(tree);
    }
}

// ---- Qt ----

bool ToolWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only a drag entering the splitter and a drop on it are handled here. Returning false lets
    // the splitter have the event, returning true ends its handling.
    if (watched != m_ui->SplitterDisplay) return CTervoTool::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (!enter->mimeData()->hasText() || !IsToolDragText(enter->mimeData()->text()))
            return false;
        // Qt delivers a drop only to a widget that accepted the drag, so the text is checked here
        // already and again by DropText at the drop.
        enter->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasText() || !DropText(drop->mimeData()->text())) return false;
        drop->acceptProposedAction();
        // The drop may have added a window row, and SetWindowOrder is what names and sorts those
        // rows, so the order is requested anew.
        emit FireRequestWindowOrder(this);
        return true;
    }
    return false;
}

// Tells the two timers apart by their id; any other id is passed on, so that timers of the base
// class keep working.
void ToolWatch::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_refreshTimer.timerId())
        RefreshDataRecordRows();
    else if (event->timerId() == m_channelRequestTimer.timerId())
        OnUpdateTick();
    else
        CTervoTool::timerEvent(event);
}

void ToolWatch::changeEvent(QEvent* event)
{
    CTervoTool::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Must come before the two calls below, as it can overwrite texts set in code, such as the
        // home page entry and the tree headings.
        m_ui->retranslateUi(this);
        m_ui->actionMainWebPage->setText(ProductInfo::HomePage());
        SetUpTrees();
    }
}

// ---- slots ----

void ToolWatch::on_actionRedock_triggered()
{
    OnRedockTool();
}

void ToolWatch::on_actionPreferences_triggered()
{
    emit FireRequestPropertyWindow(kPreferencesPage, QPoint(0, 0));
}

void ToolWatch::on_actionToolHelp_triggered()
{
    HelpLauncher()->ShowHelp(
        BuildHelpRequest(ToolKindKey(GetToolKind()), QString(), HelpMenu, kHelpTopic));
}

// The other two data source buttons forward to this slot, so a change here applies to all three.
// The source tool is requested for the window this tool is connected to.
void ToolWatch::on_ToolFireDataSource1_clicked()
{
    emit FireStartToolWindow(ToolKindSource, m_connectionStatus.window);
}

void ToolWatch::on_ToolFireDataSource2_clicked()
{
    on_ToolFireDataSource1_clicked();
}

void ToolWatch::on_ToolFireDataSource3_clicked()
{
    on_ToolFireDataSource1_clicked();
}

void ToolWatch::OnUpdateTick()
{
    emit FireRequestAllChannel(this);
}

void ToolWatch::OnDisconnected() {}
