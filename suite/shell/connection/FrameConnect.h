#pragma once
// The connection browser: lists what the service reports (controllers found on the network,
// serial ports, PCI devices, controllers asking for an address by BOOTP) beside the user's
// bookmarks, gives BOOTP controllers an address, lets the user adjust a connection string,
// and hands the chosen connections to the launcher as ConnectionSelection records. It owns a
// client of its own and keeps the service's BOOTP server on while it is open.
//
// Threads: GUI thread only; the client's events arrive queued. Client calls block the GUI
// thread up to their time-outs (5000 ms, an address assignment 10000 ms). Modal dialogs and
// message boxes run their own event loops, in which events and the sweep can remove rows:
// no row pointer is held across one (RowTexts and FindRow).

#include "client/channel/CTervoClient.h"
#include "common/TervoProtocol.h"
#include "shell/connection/CConnFrame.h"
#include "shell/connection/NetInterfaceEntry.h"

#include <QList>
#include <QStringList>

#include <functional>

#include <memory>

class QAction;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class FrameConnect;
}

class FrameConnect : public CConnFrame
{
    Q_OBJECT

public:
    enum Column {
        COL_DEVICE = 0,
        COL_TYPE = 1,
        COL_MODEL_TYPE = 2,
        COL_DEVICE_TYPE = 3,
        COL_DEVICE_ID = 4,
        COL_SERIAL = 5,
        COL_SERVER = 6,
        COL_NET_INTERFACE = 7,
        COL_LOCATION = 8,
        COL_CONFIGURATION = 9,
        COL_SORT = 10,
        COL_CONNECTION_ID = 11,
        COL_LOG = 12,
        COL_DIRTY = 13,
        COLUMN_COUNT = 14,
    };
    enum Group {
        GROUP_NONE,
        GROUP_SERVER,
        GROUP_BOOKMARK
    };

    // The texts of one row that its handling needs, taken before a modal dialog; the row is
    // found again afterwards by its group and connection string.
    struct RowTexts {
        Group group = GROUP_NONE;
        QString cells[COLUMN_COUNT];
        QString Cell(int column) const { return cells[column]; }
    };

    static constexpr int kServicePort = tervo::CLIENT_TCP_PORT;
    static constexpr int kSweepDelayMs = 2000;
    static constexpr int kMaxEventPayload = 450;
    static constexpr int kAssignTimeoutMs = 10000;

    explicit FrameConnect(QWidget* parent = nullptr);
    ~FrameConnect() override;

    QList<ConnectionSelection> GetSelectionList() const override { return m_selection; }
    // The browser's client reached the service when the browser was made: the launcher's
    // check that the service runs.
    bool IsServiceConnected() const { return m_client.IsConnected(); }
    void InitConnectWindow();
    void RefreshList();
    // Asks for an address for every BOOTP row among rows; false when one failed or was
    // cancelled. A Refresh follows 100 ms later in any case.
    bool AssignIpToItems(const QList<QTreeWidgetItem*>& rows);
    bool AssignIpToItems(QList<RowTexts>& rows);

    CTervoClient& Client() { return m_client; }
    QStringList SerialPorts() const { return m_serialPorts; }
    QStringList PciDevices() const { return m_pciDevices; }
    QList<NetInterfaceEntry> NetInterfaces() const { return m_interfaces; }
    QTreeWidgetItem* ServerGroup() const;
    QTreeWidgetItem* BookmarkGroup() const;

    // Tests only: browsers made after this call reach a service on these ports.
    static void SetServicePortsForTesting(quint16 tcpPort, quint16 eventPort);
    // Tests only: runs the context menu in place of QMenu::exec and returns the chosen action.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;
    void SetMenuRunnerForTesting(MenuRunner runner) { m_menuRunner = std::move(runner); }

public slots:
    void OnEventGeneric(TervoEvent event, TervoId sender, TervoError error, QByteArray data);
    void OnAvailableDClick(QTreeWidgetItem* row, int column);
    void OnStartBootp();
    void OnStopBootp();
    void OnDelDirtyItem();
    void OnAddBookmark(QString name, QString location, QString connection, bool commLog);
    void OnDelBookmark(QString name);

private slots:
    void on_TreeAvailable_itemSelectionChanged();
    void on_ButtonReload_clicked();
    void on_ButtonAdvConn_clicked();
    void on_ButtonConnect_clicked();
    void on_CheckShowConnId_toggled(bool checked);
    void on_ButtonBookmark_clicked();
    void on_TreeAvailable_customContextMenuRequested(const QPoint& position);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetupTreeHeader();
    QTreeWidgetItem* AddGroup(const QString& text);
    Group GroupOf(const QTreeWidgetItem* row) const;
    RowTexts TextsOf(const QTreeWidgetItem* row) const;
    QList<RowTexts> SelectedTexts() const;
    // The row of that group whose connection string is the one taken; null when it has gone.
    QTreeWidgetItem* FindRow(const RowTexts& texts) const;
    // Removes and deletes the rows without handing the selection to another row.
    void DeleteRows(const QList<QTreeWidgetItem*>& rows);
    static QList<QTreeWidgetItem*> ChildrenOf(const QTreeWidgetItem* group);
    // Makes the row the only selected and the current one (nothing for null or a row that
    // cannot be selected).
    void SelectRow(QTreeWidgetItem* row);
    // Connects the own client anew, ending a session the service has dropped first.
    TervoError ReconnectService(QString& reply);
    bool AssignIpToRow(RowTexts& row);
    NetInterfaceEntry InterfaceFor(quint32 key) const;
    ConnectionSelection SelectionFrom(const RowTexts& row) const;
    void HandOver(QList<RowTexts> rows);
    void OnDeviceFound(const QByteArray& data);
    void OnInterfaceFound(const QByteArray& data);
    void OnBootpDropped(const QByteArray& data);
    void FillDeviceRow(QTreeWidgetItem* row, const DeviceInfo& device);
    void ReselectDevice(QTreeWidgetItem* row, const DeviceInfo& device);
    void FitColumns();
    void SortServerGroup();
    void RebuildBookmarks();
    void SaveBookmarkList();
    static QTreeWidgetItem* MakeBookmarkRow(const QString& name, const QString& location,
                                            const QString& connection, bool commLog);
    void ShowStatus(const QString& text);

    std::unique_ptr<Ui::FrameConnect> m_ui;  // the form
    QString m_serverHost = QStringLiteral("127.0.0.1");
    QString m_serverName = QStringLiteral("Localhost");
    CTervoClient m_client{true};
    QList<NetInterfaceEntry> m_interfaces;
    QStringList m_serialPorts;
    QStringList m_pciDevices;
    QList<ConnectionSelection> m_selection;
    ConnectionSelection m_remembered;
    quint16 m_servicePort = kServicePort;
    MenuRunner m_menuRunner;
};
