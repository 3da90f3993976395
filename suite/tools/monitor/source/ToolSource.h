#pragma once

#include "framework/CReloadingTool.h"
#include "tools/monitor/source/SourceListReply.h"

#include <QBasicTimer>
#include <QPoint>

#include <memory>

class QTreeWidgetItem;
class QTreeWidget;

namespace Ui {
class ToolSource;
}

// The Data Source tool: everything a connection can watch in one tree (the fields of the
// controller's data record from "map.xml", its variables and its arrays), offered to the
// Watch and the Scope by drag and drop. It sends only "LV" and "LA", one of them per second
// while it is seen and connected, and changes nothing on the controller. Device information
// rebuilds the tree only while the tool is seen (the shared reload of CReloadingTool).
class ToolSource : public CReloadingTool
{
    Q_OBJECT

public:
    enum Column {
        ColumnDescription = 0,
        ColumnName = 1,
        ColumnKey = 2,
        ColumnOperand = 3,
        ColumnLength = 4,
        ColumnSort = 5,
        ColumnValue = 6,
        ColumnUnit = 7,
        ColumnOffset = 8,
        ColumnBit = 9,
        ColumnMapInfo = 10,
    };
    static constexpr int kRefreshPeriodMs = 1000;

    explicit ToolSource(QWidget* parent = nullptr);
    ~ToolSource() override;

    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetConnectionInfo(ConnectionStatus status) override;
    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void UpdateEnableState() override;

    // Brings the children of the Variables or Array root in line with a new list, touching
    // only the children that differ.
    void MergeVariables(const QList<SourceListEntry>& variables);
    void MergeArrays(const QList<SourceListEntry>& arrays);
    // Sends "LV" / "LA" and merges the reply.
    void RefreshVariables();
    void RefreshArrays();
    // The drag text of the selected items (empty when none is selected).
    QString SelectionDragText() const;

    QTreeWidget* Tree() const;
    bool RefreshTimerRunning() const { return m_refreshTimer.isActive(); }

public slots:
    void OnDisconnected();
    void OnReloadCurrentDeviceInfo() override;
    void on_actionPreferences_triggered();
    void on_actionToolHelp_triggered();
    void on_TreeSource_itemExpanded(QTreeWidgetItem* item);
    void on_TreeSource_itemCollapsed(QTreeWidgetItem* item);

    // The drag start on the tree's viewport.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetUpTree();
    void ResizeColumns();
    void AddMapItems(const QString& mapSet, const ControllerInfo& info, bool dataRecordRoot);
    QTreeWidgetItem* FindRoot(const QString& key) const;
    void AddArrayItem(QTreeWidgetItem* root, int at, const SourceListEntry& entry);
    void ResizeArrayItem(QTreeWidgetItem* item, const SourceListEntry& entry);
    void Merge(QTreeWidgetItem* root, QList<SourceListEntry>& shown,
               const QList<SourceListEntry>& incoming, bool arrays);
    bool StartDrag();

    std::unique_ptr<Ui::ToolSource> m_ui;
    QBasicTimer m_refreshTimer;               // 1000 ms while connected
    bool m_refreshArraysNext = false;         // the next tick reads the arrays
    QList<SourceListEntry> m_shownVariables;  // one per child of the Variables root
    QList<SourceListEntry> m_shownArrays;     // one per child of the Array root
    QPoint m_dragOrigin;                      // where the left button went down on the tree
};
