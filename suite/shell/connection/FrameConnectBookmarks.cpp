// The connection browser's bookmarks: the bookmark group of the tree, the "Bookmark" button
// with its dialog, the dialog's Save and Delete, and the tree's context menu.

#include "shell/connection/FrameConnect.h"
#include "ui_FrameConnect.h"

#include "client/records/ConnectionAddress.h"
#include "shell/connection/BookmarkStore.h"
#include "shell/connection/DialogAdvConnect.h"
#include "framework/SettingsWriteReport.h"
#include "settings/SettingsTransaction.h"
#include "settings/SettingsWriteCheck.h"

#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

constexpr int kAfterFailureRefreshMs = 150;
const QString kLogOn = QStringLiteral("1");
const QString kLogOff = QStringLiteral("0");

bool LogIsOn(const QString& text)
{
    return text.toInt() > 0;
}

}  // namespace

QTreeWidgetItem* FrameConnect::MakeBookmarkRow(const QString& name, const QString& location,
                                               const QString& connection, bool commLog)
{
    auto* row = new QTreeWidgetItem;
    row->setText(COL_DEVICE, name);
    row->setText(COL_LOCATION, location);
    row->setText(COL_CONNECTION_ID, connection);
    row->setText(COL_LOG, commLog ? kLogOn : kLogOff);
    return row;
}

void FrameConnect::RebuildBookmarks()
{
    QTreeWidgetItem* group = BookmarkGroup();
    if (group == nullptr) return;
    DeleteRows(ChildrenOf(group));
    for (const BookmarkEntry& entry : LoadBookmarks()) {
        ConnectionAddress address;
        // An unparsable bookmark gets no row, and so leaves the file at the next save.
        if (address.Parse(entry.Connect))
            group->addChild(
                MakeBookmarkRow(entry.Name, address.address, entry.Connect, entry.CommLog));
    }
}

void FrameConnect::SaveBookmarkList()
{
    QTreeWidgetItem* group = BookmarkGroup();
    if (group == nullptr) return;
    QList<BookmarkEntry> bookmarks;
    for (int index = 0; index < group->childCount(); ++index) {
        const QTreeWidgetItem* row = group->child(index);
        if (row->text(COL_DEVICE).isEmpty() || row->text(COL_CONNECTION_ID).isEmpty()) continue;
        bookmarks.append(
            {row->text(COL_DEVICE), row->text(COL_CONNECTION_ID), LogIsOn(row->text(COL_LOG))});
    }
    SettingsWriteCheck check;
    {
        SettingsTransaction transaction;
        SaveBookmarks(bookmarks);
        transaction.Commit();
    }
    ReportSettingsWriteFailure(check, this, tr("Unable to save the bookmarks to "));
}

void FrameConnect::on_ButtonBookmark_clicked()
{
    QList<RowTexts> rows = SelectedTexts();
    if (!AssignIpToItems(rows))
        QTimer::singleShot(kAfterFailureRefreshMs, this, &FrameConnect::on_ButtonReload_clicked);
    if (BookmarkGroup() == nullptr) return;
    ConnectionSelection record;
    if (!rows.isEmpty()) {
        const RowTexts& row = rows.first();
        record.serverHost = m_serverHost;
        record.serverName = m_serverName;
        if (row.group == GROUP_BOOKMARK) record.bookmarkName = row.Cell(COL_DEVICE);
        record.bookmark = record.bookmarkName.isEmpty() ? 0 : 1;
        record.device.connection = row.Cell(COL_CONNECTION_ID);
        record.commLog = LogIsOn(row.Cell(COL_LOG)) ? 1 : 0;
    }
    DialogAdvConnect dialog(DialogAdvConnect::MODE_BOOKMARK);
    connect(&dialog, &DialogAdvConnect::FireAddBookmark, this, &FrameConnect::OnAddBookmark);
    connect(&dialog, &DialogAdvConnect::FireDelBookmark, this, &FrameConnect::OnDelBookmark);
    dialog.InitForBookmark(m_serialPorts, m_pciDevices, record);
    dialog.exec();
    disconnect(&dialog, nullptr, this, nullptr);
}

void FrameConnect::OnAddBookmark(QString name, QString location, QString connection, bool commLog)
{
    const auto matchingRows = [this, &name]() {
        QList<QTreeWidgetItem*> rows;
        QTreeWidgetItem* group = BookmarkGroup();
        for (int index = 0; group != nullptr && index < group->childCount(); ++index) {
            if (group->child(index)->text(COL_DEVICE).trimmed() == name)
                rows.append(group->child(index));
        }
        return rows;
    };
    QTreeWidgetItem* group = BookmarkGroup();
    if (group == nullptr) return;
    const int matches = matchingRows().size();
    for (int match = 0; match < matches; ++match) {
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, tr("Bookmark"), tr("Overwrite existing bookmark?"),
                                  QMessageBox::Yes | QMessageBox::No);
        // The question's event loop may have rebuilt the group from the file: look again.
        const QList<QTreeWidgetItem*> rows = matchingRows();
        if (answer != QMessageBox::Yes || match >= rows.size()) continue;
        rows.at(match)->setText(COL_LOCATION, location);
        rows.at(match)->setText(COL_CONNECTION_ID, connection);
        rows.at(match)->setText(COL_LOG, commLog ? kLogOn : kLogOff);
    }
    if (matches == 0)
        BookmarkGroup()->addChild(MakeBookmarkRow(name, location, connection, commLog));
    SaveBookmarkList();
}

void FrameConnect::OnDelBookmark(QString name)
{
    QTreeWidgetItem* group = BookmarkGroup();
    if (group == nullptr) return;
    for (int index = 0; index < group->childCount(); ++index) {
        if (group->child(index)->text(COL_DEVICE).trimmed() == name) {
            DeleteRows({group->child(index)});
            break;
        }
    }
    SaveBookmarkList();
}

void FrameConnect::on_TreeAvailable_customContextMenuRequested(const QPoint& position)
{
    if (BookmarkGroup() == nullptr) return;
    QList<RowTexts> bookmarks;
    QList<RowTexts> bootpRows;
    for (const RowTexts& row : SelectedTexts()) {
        bool isNumber = false;
        if (row.group == GROUP_BOOKMARK) bookmarks.append(row);
        if (row.group != GROUP_NONE &&
            row.Cell(COL_TYPE).toInt(&isNumber) == ConnectionAddress::KIND_MAC && isNumber)
            bootpRows.append(row);
    }
    const QTreeWidgetItem* under = m_ui->TreeAvailable->itemAt(position);
    const bool onBookmark = GroupOf(under) == GROUP_BOOKMARK;
    const RowTexts underTexts = onBookmark ? TextsOf(under) : RowTexts();
    if (bookmarks.isEmpty() && bootpRows.isEmpty() && !onBookmark) return;

    QMenu menu(this);
    QAction* assign = nullptr;
    QAction* deleteOne = nullptr;
    if (!bootpRows.isEmpty())
        assign = menu.addAction(tr("Assign IP"));
    else if (onBookmark)
        deleteOne = menu.addAction(tr("Delete Bookmark"));
    QAction* deleteAll = menu.addAction(tr("Delete All Bookmarks"));
    const QPoint globalPosition = m_ui->TreeAvailable->viewport()->mapToGlobal(position);
    QAction* chosen = m_menuRunner ? m_menuRunner(menu, globalPosition) : menu.exec(globalPosition);

    // The menu's event loop may have removed rows: only texts were kept across it.
    if (chosen != nullptr && chosen == assign) {
        AssignIpToItems(bootpRows);
    } else if (chosen != nullptr && chosen == deleteOne) {
        if (QTreeWidgetItem* row = FindRow(underTexts)) DeleteRows({row});
    } else if (chosen == deleteAll) {
        if (QTreeWidgetItem* group = BookmarkGroup()) DeleteRows(ChildrenOf(group));
    }
    SaveBookmarkList();
}
