/*
 * Shows the controllers the service finds and the stored bookmarks in a two-group tree, and hands
 * the chosen rows over as ConnectionSelection records. A refresh marks the device rows dirty and
 * starts a search; device events arrive through the queued OnEventGeneric, create rows or mark
 * them clean, and a delayed sweep deletes the rest. Connect, double click and the advanced dialog
 * all pass through AssignIpToItems first, which gives a BOOTP controller an address. Because
 * dialogs run nested event loops in which rows can vanish, these paths work on copied RowTexts
 * instead of item pointers.
 */
#include "shell/connection/FrameConnect.h"
#include "ui_FrameConnect.h"

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "client/errors/SuiteResultCodes.h"
#include "client/errors/ErrorText.h"
#include "client/records/ConnectionAddress.h"
#include "client/records/InterfaceInfo.h"
#include "shell/connection/DialogAdvConnect.h"
#include "shell/connection/DialogAssignIp.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

// Split at the commas and assigned by position, so the order here has to follow the COL_ indexes
// and no label may contain a comma.
const QString kHeaderLabels = QStringLiteral(
    "Device,Type,Model Type,Device Type,Device ID,Serial,Server,Net Interface,Location,Configuration,Sort,"
    "Connection ID,Log,Dirty");
const QString kServerGroupText = QStringLiteral("Localhost");
// BookmarkGroup finds its group by this text, so it is a lookup key as well as a caption.
const QString kBookmarkGroupText = QStringLiteral("Bookmark");
const QString kServerColumnText = QStringLiteral("localhost");
const QString kDirty = QStringLiteral("1");
const QString kClean = QStringLiteral("0");

// The sort column is compared as text. Equal-length values keep text order and numeric order the
// same; a value such as "1000" would land between "100" and "200".
const QString kSortSerial = QStringLiteral("100");
const QString kSortPci = QStringLiteral("200");
const QString kSortEthernet = QStringLiteral("300");
const QString kSortUnreachable = QStringLiteral("400");
const QString kSortBootp = QStringLiteral("500");

constexpr int kFrameWidth = 300;
constexpr int kFrameHeight = 550;
constexpr int kColumnPadding = 51;  // room for the tree's indentation and decoration
constexpr int kHexBase = 16;
constexpr int kAfterAssignRefreshMs = 100;
constexpr int kAfterFailureRefreshMs = 150;

constexpr int kHiddenColumns[] = {
    FrameConnect::COL_SORT,      FrameConnect::COL_TYPE,          FrameConnect::COL_MODEL_TYPE,
    FrameConnect::COL_DEVICE_ID, FrameConnect::COL_DEVICE_TYPE,   FrameConnect::COL_CONFIGURATION,
    FrameConnect::COL_SERVER,    FrameConnect::COL_NET_INTERFACE, FrameConnect::COL_LOG,
    FrameConnect::COL_DIRTY,
};

// Zero means that no test port is set and the frame keeps its own service port.
quint16 s_testServicePort = 0;
quint16 s_testEventPort = 0;

}  // namespace

// Takes effect only for frames constructed afterwards, because the constructor reads the ports
// once and connects at once.
void FrameConnect::SetServicePortsForTesting(quint16 tcpPort, quint16 eventPort)
{
    s_testServicePort = tcpPort;
    s_testEventPort = eventPort;
}

FrameConnect::FrameConnect(QWidget* parent)
    : CConnFrame(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    if (s_testServicePort != 0) {
        m_servicePort = s_testServicePort;
        // The event port has to be set before the Connect call further down.
        m_client.SetEventPortForTesting(s_testEventPort);
    }
    m_ui = std::make_unique<Ui::FrameConnect>();
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    resize(kFrameWidth, kFrameHeight);
    setFocusProxy(m_ui->TreeAvailable);
    SetupTreeHeader();
    // Without this attribute the viewport gets no hover events, and eventFilter would have no
    // HoverMove to turn into a status text.
    m_ui->TreeAvailable->viewport()->setAttribute(Qt::WA_Hover);
    m_ui->TreeAvailable->viewport()->installEventFilter(this);
    // The server group has to be the first top-level item, because ServerGroup takes index 0.
    AddGroup(kServerGroupText);
    QString reply;
    if (m_client.Connect(m_serverHost, m_servicePort, reply) != 0)
        m_client.Disconnect();  // the launcher tests the client and reports it
    AddGroup(kBookmarkGroupText);
    // Qt runs slots in the order they were connected, so listeners hear of the cancellation before
    // BOOTP is switched off.
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &CConnFrame::FireSelectCancelled);
    connect(m_ui->ButtonClose, &QPushButton::clicked, this, &FrameConnect::OnStopBootp);
    connect(m_ui->TreeAvailable, &QTreeWidget::itemDoubleClicked, this,
            &FrameConnect::OnAvailableDClick);
    // Queued, so the handler runs from this object's event loop and never inside the client call
    // that raised the event. Events caused by a search are therefore handled after RefreshList has
    // returned to the loop.
    connect(&m_client, &CTervoClient::EventGeneric, this, &FrameConnect::OnEventGeneric,
            Qt::QueuedConnection);
    m_ui->LabelStatus->hide();
    m_ui->ButtonConnect->setEnabled(false);
    m_ui->ButtonAdvConn->setEnabled(false);
}

FrameConnect::~FrameConnect()
{
    // The connections and the event filter go before the client is closed, so nothing emitted
    // during Disconnect reaches a frame that is being destroyed.
    disconnect(m_ui->ButtonClose, nullptr, this, nullptr);
    disconnect(m_ui->TreeAvailable, &QTreeWidget::itemDoubleClicked, this,
               &FrameConnect::OnAvailableDClick);
    disconnect(&m_client, nullptr, this, nullptr);
    m_ui->TreeAvailable->viewport()->removeEventFilter(this);
    m_client.Disconnect();
}

void FrameConnect::SetupTreeHeader()
{
    QTreeWidget* tree = m_ui->TreeAvailable;
    tree->setColumnCount(COLUMN_COUNT);
    tree->setHeaderLabels(kHeaderLabels.split(QLatin1Char(',')));
    tree->header()->show();
    for (int column : kHiddenColumns)
        tree->setColumnHidden(column, true);
    // The connection-id column is not in kHiddenColumns because its visibility follows the check
    // box.
    tree->setColumnHidden(COL_CONNECTION_ID, !m_ui->CheckShowConnId->isChecked());
}

QTreeWidgetItem* FrameConnect::AddGroup(const QString& text)
{
    auto* group = new QTreeWidgetItem(QStringList{text});
    m_ui->TreeAvailable->addTopLevelItem(group);
    return group;
}

// Returns null while the tree has no top-level items, which is why callers test the result before
// walking the children.
QTreeWidgetItem* FrameConnect::ServerGroup() const
{
    return m_ui->TreeAvailable->topLevelItem(0);
}

QTreeWidgetItem* FrameConnect::BookmarkGroup() const
{
    for (int index = 0; index < m_ui->TreeAvailable->topLevelItemCount(); ++index) {
        QTreeWidgetItem* group = m_ui->TreeAvailable->topLevelItem(index);
        if (group->text(COL_DEVICE).compare(kBookmarkGroupText, Qt::CaseInsensitive) == 0)
            return group;
    }
    return nullptr;
}

// Accepts null. Group rows themselves have no parent and yield GROUP_NONE, so this also tells a
// real row from a heading.
FrameConnect::Group FrameConnect::GroupOf(const QTreeWidgetItem* row) const
{
    if (row == nullptr || row->parent() == nullptr) return GROUP_NONE;
    if (row->parent() == BookmarkGroup()) return GROUP_BOOKMARK;
    if (row->parent() == ServerGroup()) return GROUP_SERVER;
    return GROUP_NONE;
}

// Copies every cell, so the result stays valid after the item is deleted. The row must not be null
// here, although GroupOf would accept it.
FrameConnect::RowTexts FrameConnect::TextsOf(const QTreeWidgetItem* row) const
{
    RowTexts texts;
    texts.group = GroupOf(row);
    for (int column = 0; column < COLUMN_COUNT; ++column)
        texts.cells[column] = row->text(column);
    return texts;
}

QList<FrameConnect::RowTexts> FrameConnect::SelectedTexts() const
{
    QList<RowTexts> rows;
    for (const QTreeWidgetItem* row : m_ui->TreeAvailable->selectedItems())
        rows.append(TextsOf(row));
    return rows;
}

// Finds the live item for copied texts, or null if it has gone. Connection strings identify device
// rows; two bookmarks may share one string, so for them the name has to match too.
QTreeWidgetItem* FrameConnect::FindRow(const RowTexts& texts) const
{
    QTreeWidgetItem* group = texts.group == GROUP_BOOKMARK ? BookmarkGroup()
                             : texts.group == GROUP_SERVER ? ServerGroup()
                                                           : nullptr;
    if (group == nullptr) return nullptr;
    for (int index = 0; index < group->childCount(); ++index) {
        QTreeWidgetItem* row = group->child(index);
        if (row->text(COL_CONNECTION_ID) != texts.Cell(COL_CONNECTION_ID)) continue;
        if (texts.group == GROUP_BOOKMARK && row->text(COL_DEVICE) != texts.Cell(COL_DEVICE))
            continue;
        return row;
    }
    return nullptr;
}

void FrameConnect::ShowStatus(const QString& text)
{
    m_ui->LabelStatus->setText(text);
}

// ---- opening, closing, BOOTP ----

TervoError FrameConnect::ReconnectService(QString& reply)
{
    // A session that the service ended (a restart of the service) leaves the channel's thread
    // running without its socket: it goes first, or the new connection is refused as busy.
    m_client.Disconnect();
    return m_client.Connect(m_serverHost, m_servicePort, reply);
}

void FrameConnect::InitConnectWindow()
{
    // Choices from an earlier opening are dropped first, so a cancelled window leaves no old
    // selection behind.
    m_selection.clear();
    if (!m_client.IsConnected()) {
        QString reply;
        const TervoError result = ReconnectService(reply);
        if (result != 0) {
            QMessageBox::critical(nullptr, tr("Server Error"),
                                  tr("Unabled to connect to server due to ") + ErrorText(result) +
                                      QLatin1Char('(') + QString::number(result) +
                                      tr(") with info: ") + reply);
            m_client.Disconnect();
        }
    }
    // The row the user chose last time is still selected: the buttons follow it.
    on_TreeAvailable_itemSelectionChanged();
    // BOOTP comes before the search, so the interface entries needed for an address assignment are
    // requested before rows are refreshed. Both steps also run after a failed reconnect;
    // RefreshList then still rebuilds the bookmarks.
    OnStartBootp();
    RefreshList();
}

void FrameConnect::OnStartBootp()
{
    // A hidden window must not switch the BOOTP server on, since this is also reached from the
    // delayed reload, which can fire after the window was closed.
    if (!isVisible()) return;
    m_client.SetBootp(true);
    // Emptied before the request: the interfaces come back as separate events, and
    // OnInterfaceFound only appends.
    m_interfaces.clear();
    QString text;
    const TervoError result = m_client.GetNetInterfaces(text);
    if (result != 0)
        QMessageBox::critical(nullptr, tr("Server Warning"),
                              tr("Unabled to get network interfaces due to ") +
                                  ErrorWithReply(result, text.toLatin1()));
}

void FrameConnect::OnStopBootp()
{
    m_client.SetBootp(false);
    m_interfaces.clear();
}

// Closing by the title bar reports the same cancellation as the Close button and also switches
// BOOTP off.
void FrameConnect::closeEvent(QCloseEvent* event)
{
    m_client.SetBootp(false);
    emit FireSelectCancelled();
    event->accept();
}

void FrameConnect::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) m_ui->retranslateUi(this);
    CConnFrame::changeEvent(event);
}

// ---- search and refresh ----

void FrameConnect::on_ButtonReload_clicked()
{
    // Also runs from the timers after an address assignment, not only on a click. The memory is
    // reset first, so a reload without a usable selection does not bring back an older row.
    m_remembered = ConnectionSelection();
    const QList<QTreeWidgetItem*> selected = m_ui->TreeAvailable->selectedItems();
    // A group row is no choice of the user's: only a device or bookmark row is remembered.
    if (!selected.isEmpty() && GroupOf(selected.first()) != GROUP_NONE) {
        const QTreeWidgetItem* row = selected.first();
        if (GroupOf(row) == GROUP_BOOKMARK) {
            // Only one of the two kinds is remembered. A non-empty bookmark name makes
            // ReselectDevice return early, so a device event cannot take the selection away from
            // the bookmark.
            m_remembered.bookmarkName = row->text(COL_DEVICE);
        } else {
            m_remembered.device.connection = row->text(COL_CONNECTION_ID);
            // An empty or non-numeric serial cell gives 0 here.
            m_remembered.device.serialNumber = row->text(COL_SERIAL).toUInt();
            m_remembered.device.modelId = quint8(row->text(COL_MODEL_TYPE).toUInt());
        }
    }
    m_ui->TreeAvailable->clearSelection();
    if (!m_client.IsConnected()) {
        QString reply;
        if (ReconnectService(reply) == 0)
            OnStartBootp();  // the new session starts with the BOOTP server off for it
    }
    RefreshList();
    // A bookmark row is back at once (the group was rebuilt from the file); a device row when
    // its device event arrives (ReselectDevice).
    QTreeWidgetItem* bookmarks = BookmarkGroup();
    for (int index = 0; bookmarks != nullptr && !m_remembered.bookmarkName.isEmpty() &&
                        index < bookmarks->childCount();
         ++index) {
        if (bookmarks->child(index)->text(COL_DEVICE) == m_remembered.bookmarkName) {
            SelectRow(bookmarks->child(index));
            break;
        }
    }
}

void FrameConnect::DeleteRows(const QList<QTreeWidgetItem*>& rows)
{
    // The view gives the selection to a neighbour of a current row that goes: the current row
    // is let go first, so the user's selection stays as it is.
    QTreeWidget* tree = m_ui->TreeAvailable;
    if (rows.contains(tree->currentItem()))
        tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Deleting a QTreeWidgetItem also takes it out of its parent, so no separate removal is
    // needed. The pointers in the list are dangling afterwards.
    qDeleteAll(rows);
}

// Returns a separate list of pointers, so a caller can delete rows without disturbing the indexes
// it is walking. A null group gives an empty list.
QList<QTreeWidgetItem*> FrameConnect::ChildrenOf(const QTreeWidgetItem* group)
{
    QList<QTreeWidgetItem*> rows;
    for (int index = 0; group != nullptr && index < group->childCount(); ++index)
        rows.append(group->child(index));
    return rows;
}

void FrameConnect::SelectRow(QTreeWidgetItem* row)
{
    // Rows without the selectable flag, such as unreachable controllers, are ignored and the
    // present selection stays untouched.
    if (row == nullptr || !(row->flags() & Qt::ItemIsSelectable)) return;
    QTreeWidget* tree = m_ui->TreeAvailable;
    tree->clearSelection();
    // The current row moves along, so no later removal of rows hands the selection to a group.
    tree->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect);
    for (int index = 0; index < tree->topLevelItemCount(); ++index)
        tree->topLevelItem(index)->setSelected(false);
}

void FrameConnect::RefreshList()
{
    // First half of a mark and sweep: rows are marked here, OnDeviceFound marks the ones that
    // answer as clean, and OnDelDirtyItem removes what is still marked. With rows A and B of which
    // only A answers in time, B is deleted.
    QTreeWidgetItem* server = ServerGroup();
    for (int index = 0; server != nullptr && index < server->childCount(); ++index) {
        QTreeWidgetItem* row = server->child(index);
        ConnectionAddress address;
        // BOOTP requests are never swept: they leave when the service drops them (event 528).
        const bool bootp = address.Parse(row->text(COL_CONNECTION_ID).trimmed()) && address.IsMac();
        row->setText(COL_DIRTY, bootp ? kClean : kDirty);
    }
    // Both lists are filled again by the device events of this search and serve as the choices in
    // the advanced dialog.
    m_serialPorts.clear();
    m_pciDevices.clear();
    const TervoError result = m_client.SearchDevices();
    // Only negative results are reported. The bookmarks are rebuilt and the sweep is scheduled
    // either way, so after a failed search the marked rows still disappear.
    if (result < 0)
        QMessageBox::information(this, QString(),
                                 tr("Search failed due to ") + QString::number(result));
    RebuildBookmarks();
    QTimer::singleShot(kSweepDelayMs, this, &FrameConnect::OnDelDirtyItem);
}

void FrameConnect::OnDelDirtyItem()
{
    QTreeWidgetItem* server = ServerGroup();
    if (server == nullptr) return;
    // Walks backwards, because deleting a child shifts the indexes of the ones after it.
    for (int index = server->childCount() - 1; index >= 0; --index) {
        if (server->child(index)->text(COL_DIRTY).toInt() == 1) DeleteRows({server->child(index)});
    }
}

// ---- device events ----

void FrameConnect::OnEventGeneric(TervoEvent event, TervoId, TervoError, QByteArray data)
{
    // Oversized payloads are dropped before any decoder sees them.
    if (data.size() > kMaxEventPayload) return;
    switch (event) {
    case tervo::EVT_DEVICE_FOUND:
        OnDeviceFound(data);
        break;
    case tervo::EVT_NET_INTERFACE:
        OnInterfaceFound(data);
        break;
    case tervo::EVT_DHCP_REQUEST:
        OnBootpDropped(data);
        break;
    default:
        break;
    }
}

void FrameConnect::OnDeviceFound(const QByteArray& data)
{
    DeviceInfo device;
    if (!device.Decode(data)) return;
    ConnectionAddress address;
    // The result is not checked on purpose of flow: a string that does not parse still gets a row,
    // whose class FillDeviceRow decides.
    address.Parse(device.connection);
    QTreeWidgetItem* server = ServerGroup();
    if (server == nullptr) return;
    if (address.IsSerial())
        m_serialPorts.append(address.address);
    else if (address.IsPci())
        m_pciDevices.append(address.address);

    // The connection string is the identity of a device row. A repeated event updates the existing
    // row instead of adding a second one.
    QTreeWidgetItem* row = nullptr;
    for (int index = 0; index < server->childCount() && row == nullptr; ++index) {
        if (server->child(index)->text(COL_CONNECTION_ID).trimmed() == device.connection)
            row = server->child(index);
    }
    if (row == nullptr) {
        row = new QTreeWidgetItem;
        server->addChild(row);
    }
    FillDeviceRow(row, device);
    // Runs after the row has its texts and flags, because SelectRow refuses a row that is not
    // selectable.
    ReselectDevice(row, device);
    m_ui->TreeAvailable->expandAll();
    FitColumns();
    SortServerGroup();
}

void FrameConnect::FillDeviceRow(QTreeWidgetItem* row, const DeviceInfo& device)
{
    ConnectionAddress address;
    address.Parse(device.connection);
    // A controller that gave no identity reply is listed under its address.
    const QString named = device.identityReply.isEmpty() ? address.address : device.identityReply;
    row->setText(COL_DEVICE, named);
    row->setText(COL_CONNECTION_ID, device.connection);
    // A serial number with the top bit set writes nothing: 4294967295 becomes -1 as qint32, so the
    // cell keeps its former text.
    if (qint32(device.serialNumber) >= 0)
        row->setText(COL_SERIAL, QString::number(device.serialNumber));
    row->setText(COL_TYPE, QString::number(address.kind));
    row->setText(COL_MODEL_TYPE, QString::number(device.modelId));
    row->setText(COL_DEVICE_TYPE, device.modelName);
    row->setText(COL_DEVICE_ID, QString::number(device.index));
    row->setText(COL_SERVER, kServerColumnText);
    // Written in base 16, and AssignIpToRow reads it back in the same base to find the interface;
    // 168 is stored as "a8". Both places have to change together.
    row->setText(COL_NET_INTERFACE, QString::number(device.interfaceAddress, kHexBase));
    if (address.IsSerial()) {
        row->setText(COL_LOCATION, address.address);
        row->setText(COL_SORT, kSortSerial);
    } else if (address.IsPci()) {
        row->setText(COL_LOCATION, address.address);
        row->setText(COL_SORT, kSortPci);
    } else if (address.IsMac()) {
        row->setText(COL_LOCATION, tr("unassigned"));
        row->setText(COL_SORT, kSortBootp);
        // Replaces the name set above: a controller still waiting for an address is shown by its
        // model name.
        row->setText(COL_DEVICE, device.modelName);
    } else if (address.IsValid()) {
        row->setText(COL_LOCATION, address.address);
        row->setText(COL_SORT, kSortEthernet);
    } else {
        row->setText(COL_LOCATION, tr("unreachable"));
        row->setText(COL_SORT, kSortUnreachable);
    }
    // An unreachable controller can be neither selected nor used.
    row->setFlags(address.kind == ConnectionAddress::KIND_ETH_UNREACHABLE
                      ? Qt::NoItemFlags
                      : Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Saves the row from the pending sweep.
    row->setText(COL_DIRTY, kClean);
}

void FrameConnect::ReselectDevice(QTreeWidgetItem* row, const DeviceInfo& device)
{
    // Nothing to do when a bookmark was selected or nothing was remembered.
    if (!m_remembered.bookmarkName.isEmpty() || m_remembered.device.connection.isEmpty()) return;
    ConnectionAddress remembered;
    const bool parsed = remembered.Parse(m_remembered.device.connection);
    ConnectionAddress found;
    found.Parse(device.connection);
    // On a serial port or PCI slot the line itself counts, so the row is found again even if
    // another controller now answers there or other parts of the string differ.
    const bool sameLine = parsed && (remembered.IsSerial() || remembered.IsPci()) &&
                          remembered.address == found.address;
    // Serial number and model together recognise a controller whose address has changed since the
    // reload, for example after an address assignment.
    const bool sameController = device.serialNumber == m_remembered.device.serialNumber &&
                                device.modelId == m_remembered.device.modelId;
    // The row the user had, found by its connection string (a controller without a serial
    // number is found this way only).
    const bool sameConnection = device.connection == m_remembered.device.connection.trimmed();
    if (!sameLine && !sameController && !sameConnection) return;
    SelectRow(row);
}

void FrameConnect::FitColumns()
{
    QTreeWidget* tree = m_ui->TreeAvailable;
    QTreeWidgetItem* server = ServerGroup();
    const QFontMetrics metrics(tree->font());
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        if (tree->isColumnHidden(column)) continue;
        // With fewer than two rows the column is fitted outright. Otherwise it is resized only
        // when some text needs more room: a text spanning 100 pixels needs 151, so a 140 pixel
        // column is refitted and a 160 pixel one keeps the width the user gave it.
        bool fit = server->childCount() < 2;
        for (int index = 0; index < server->childCount() && !fit; ++index) {
            const QRect bounds = metrics.boundingRect(server->child(index)->text(column));
            fit = bounds.right() - bounds.left() + kColumnPadding > tree->columnWidth(column);
        }
        if (fit) tree->resizeColumnToContents(column);
    }
}

void FrameConnect::SortServerGroup()
{
    // Sorted in place (a stable sort of texts), which keeps the selection and the current row:
    // taking the rows out would make the view select the group row in their place.
    // By connection string first, then by class: rows stand by class, and within it by string.
    ServerGroup()->sortChildren(COL_CONNECTION_ID, Qt::AscendingOrder);
    ServerGroup()->sortChildren(COL_SORT, Qt::AscendingOrder);
}

void FrameConnect::OnInterfaceFound(const QByteArray& data)
{
    InterfaceInfo info;
    if (!info.Decode(data)) return;
    NetInterfaceEntry entry;
    entry.label = QStringLiteral("Interface ") + info.address;
    entry.key = info.key;
    entry.address = info.address;
    entry.netmask = info.netmask;
    // Appended without looking for an older entry with the same key; InterfaceFor searches from
    // the end, so the latest one wins.
    m_interfaces.append(entry);
}

void FrameConnect::OnBootpDropped(const QByteArray& data)
{
    // The event carries a device record like the one that created the row, and its connection
    // string picks the row to remove.
    DeviceInfo device;
    if (!device.Decode(data)) return;
    QTreeWidgetItem* server = ServerGroup();
    for (int index = 0; server != nullptr && index < server->childCount(); ++index) {
        if (server->child(index)->text(COL_CONNECTION_ID).trimmed() == device.connection) {
            DeleteRows({server->child(index)});
            return;
        }
    }
}

// ---- the selection and the hand-overs ----

void FrameConnect::on_TreeAvailable_itemSelectionChanged()
{
    bool usable = false;
    for (const QTreeWidgetItem* row : m_ui->TreeAvailable->selectedItems()) {
        bool isNumber = false;
        const int kind = row->text(COL_TYPE).toInt(&isNumber);
        // One usable row in the selection is enough. A group heading has no type text, so toInt
        // fails and isNumber keeps it from counting as kind 0.
        if (GroupOf(row) == GROUP_BOOKMARK ||
            (isNumber && kind != ConnectionAddress::KIND_ETH_UNREACHABLE))
            usable = true;
    }
    m_ui->ButtonConnect->setEnabled(usable);
    m_ui->ButtonAdvConn->setEnabled(usable);
}

ConnectionSelection FrameConnect::SelectionFrom(const RowTexts& row) const
{
    ConnectionSelection selection;
    selection.serverHost = m_serverHost;
    selection.serverName = m_serverName;
    if (row.group == GROUP_BOOKMARK) {
        selection.bookmarkName = row.Cell(COL_DEVICE);
        // A bookmark opens with the log choice stored with it.
        selection.commLog = row.Cell(COL_LOG).toInt() > 0 ? 1 : 0;
    }
    // For a controller that just got its address this is the new Ethernet string, because
    // AssignIpToRow rewrote the copied cell.
    selection.device.connection = row.Cell(COL_CONNECTION_ID);
    return selection;
}

// Takes the rows by value because the assignment rewrites their connection cells. If one
// assignment is cancelled or fails, none of the rows is handed over and the list is reloaded.
void FrameConnect::HandOver(QList<RowTexts> rows)
{
    if (!AssignIpToItems(rows)) {
        QTimer::singleShot(kAfterFailureRefreshMs, this, &FrameConnect::on_ButtonReload_clicked);
        return;
    }
    // BOOTP has to stay on until the assignments are done, and goes off before listeners start to
    // use the selection.
    OnStopBootp();
    m_selection.clear();
    for (const RowTexts& row : rows) {
        ConnectionAddress address;
        if (address.Parse(row.Cell(COL_CONNECTION_ID))) m_selection.append(SelectionFrom(row));
    }
    emit FireSelectChanged();
}

void FrameConnect::on_ButtonConnect_clicked()
{
    HandOver(SelectedTexts());
}

void FrameConnect::OnAvailableDClick(QTreeWidgetItem* row, int)
{
    // A double click on a group heading only folds or unfolds it and is no choice.
    if (row == nullptr || row->parent() == nullptr) return;
    // Uses the clicked row alone, whatever else is selected.
    HandOver({TextsOf(row)});
}

void FrameConnect::on_ButtonAdvConn_clicked()
{
    QList<RowTexts> rows = SelectedTexts();
    if (!AssignIpToItems(rows)) {
        QTimer::singleShot(kAfterFailureRefreshMs, this, &FrameConnect::on_ButtonReload_clicked);
        return;
    }
    m_selection.clear();
    for (const RowTexts& row : rows) {
        ConnectionAddress address;
        if (!address.Parse(row.Cell(COL_CONNECTION_ID))) continue;
        DialogAdvConnect dialog(DialogAdvConnect::MODE_ADVANCED);
        dialog.InitForAdvanced(m_serialPorts, m_pciDevices, row.Cell(COL_CONNECTION_ID));
        // Each row gets its own dialog; cancelling one skips that row and goes on with the next.
        if (dialog.exec() != QDialog::Accepted) continue;
        ConnectionSelection selection = dialog.GetSelection();
        selection.serverHost = m_serverHost;
        selection.serverName = m_serverName;
        // The bookmark name is kept, although the connection and options now come from the dialog.
        if (row.group == GROUP_BOOKMARK) selection.bookmarkName = row.Cell(COL_DEVICE);
        m_selection.append(selection);
    }
    // If every dialog was cancelled, no change is reported.
    if (!m_selection.isEmpty()) emit FireSelectChanged();
}

// ---- address assignment ----

bool FrameConnect::AssignIpToItems(const QList<QTreeWidgetItem*>& rows)
{
    // The new connection strings end up in this local copy and are discarded; the caller sees them
    // only through the tree rows, which AssignIpToRow updates as well.
    QList<RowTexts> texts;
    for (const QTreeWidgetItem* row : rows)
        texts.append(TextsOf(row));
    return AssignIpToItems(texts);
}

bool FrameConnect::AssignIpToItems(QList<RowTexts>& rows)
{
    bool result = true;
    // The call stands left of && so that later rows are still offered for assignment after an
    // earlier one failed. With the operands swapped, the first failure would skip the rest.
    for (RowTexts& row : rows)
        result = AssignIpToRow(row) && result;
    // Scheduled whatever the outcome, and from the event loop, so the caller finishes with its
    // rows before the list is rebuilt.
    QTimer::singleShot(kAfterAssignRefreshMs, this, &FrameConnect::on_ButtonReload_clicked);
    return result;
}

NetInterfaceEntry FrameConnect::InterfaceFor(quint32 key) const
{
    for (int index = m_interfaces.size() - 1; index >= 0; --index) {
        if (m_interfaces.at(index).key == key) return m_interfaces.at(index);
    }
    // The empty entry makes DialogAssignIp leave its Assign button disabled, so the user can only
    // cancel.
    return NetInterfaceEntry();
}

bool FrameConnect::AssignIpToRow(RowTexts& row)
{
    const QString device = row.Cell(COL_CONNECTION_ID).trimmed();
    ConnectionAddress parsed;
    // Rows that already have an address need no assignment and count as success, so mixed
    // selections pass through.
    if (!parsed.Parse(device) || !parsed.IsMac()) return true;
    NetInterfaceEntry entry = InterfaceFor(row.Cell(COL_NET_INTERFACE).toUInt(nullptr, kHexBase));
    entry.label = row.Cell(COL_DEVICE_TYPE) + QStringLiteral(", ") + row.Cell(COL_SERIAL) +
                  QStringLiteral(", ") + row.Cell(COL_LOCATION);
    QString address;
    {
        // The scope ends the dialog before the service is asked, so it is off the screen while
        // AssignIp waits for its reply.
        DialogAssignIp dialog(entry);
        if (dialog.exec() != QDialog::Accepted) return false;
        address = dialog.GetAddress();
    }
    QString reply;
    const TervoError result = m_client.AssignIp(device, address, reply);
    if (result != 0) {
        QString text;
        if (result == kErrorNoReplyInTime) {
            text = tr("Assigning IP address took too long (") + QString::number(result) +
                   QLatin1Char(')');
            ShowStatus(text);
        } else if (result == tervo::ERR_IP_NOT_FOUND) {
            text = tr("Unable to connect to device while trying to assign IP address (") +
                   QString::number(result) + QLatin1Char(')');
            ShowStatus(text);
        } else {
            // The service's own reply is preferred; the generic text with the number is used only
            // when the reply is empty.
            text = reply.isEmpty() ? tr("Unexpected error while assigning IP(") +
                                         QString::number(result) + QLatin1Char(')')
                                   : reply;
            ShowStatus(ErrorWithReply(result, text.toLatin1()));
        }
        QMessageBox::critical(this, tr("Assign IP Address"), text);
        return false;
    }
    const QString connection = BuildEthernetAddress(ConnectionAddress::KIND_ETH_UDP, address, -1);
    // The dialog's event loop may have removed the row (sweep, event 528): only a row still
    // in its group is rewritten, and the choice carries on with the texts taken.
    if (QTreeWidgetItem* current = FindRow(row)) {
        current->setText(COL_CONNECTION_ID, connection);
        current->setText(COL_SORT, kSortEthernet);
    }
    // The row is a reference into the caller's list, so the hand-over that follows connects to the
    // assigned address and no longer to the MAC string.
    row.cells[COL_CONNECTION_ID] = connection;
    row.cells[COL_SORT] = kSortEthernet;
    return true;
}

// ---- hover texts and the connection-id column ----

bool FrameConnect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->TreeAvailable->viewport()) {
        if (event->type() == QEvent::HoverMove) {
            const QPoint position = static_cast<QHoverEvent*>(event)->pos();
            const QTreeWidgetItem* row = m_ui->TreeAvailable->itemAt(position);
            QString text;
            if (row != nullptr && row->parent() == nullptr) {
                text = row->text(COL_DEVICE);
            } else if (row != nullptr) {
                bool isNumber = false;
                // A failed toInt returns 0, so isNumber is needed to tell a real kind from an
                // empty cell.
                if (row->text(COL_TYPE).toInt(&isNumber) == ConnectionAddress::KIND_MAC && isNumber)
                    text = tr("Right click to assign IP Address");
                else
                    text = row->parent()->text(COL_DEVICE) + QLatin1Char(':') +
                           row->text(COL_LOCATION);
            }
            // Over empty space the text is still empty, which clears the previous hint.
            ShowStatus(text);
        } else if (event->type() == QEvent::HoverLeave) {
            ShowStatus(QString());
        }
    }
    // The event is only observed; passing it on leaves the tree's own hover handling intact.
    return CConnFrame::eventFilter(watched, event);
}

void FrameConnect::on_CheckShowConnId_toggled(bool checked)
{
    QTreeWidget* tree = m_ui->TreeAvailable;
    // The form may report a toggle before SetupTreeHeader has created the columns, so the column
    // is touched only once the full set exists.
    if (tree->columnCount() > COL_DIRTY) tree->setColumnHidden(COL_CONNECTION_ID, !checked);
    tree->resizeColumnToContents(COL_LOCATION);
    tree->resizeColumnToContents(COL_CONNECTION_ID);
}
