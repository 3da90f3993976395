#pragma once

#include "common/TervoTypes.h"
#include "framework/CTervoTool.h"
#include "tools/monitor/watch/WatchMapSet.h"
#include "tools/monitor/watch/WatchPollJob.h"
#include "tools/monitor/watch/WatchPollSet.h"
#include "tools/monitor/watch/WatchRecordChannel.h"
#include "tools/monitor/watch/WatchWindowRequest.h"

#include <QBasicTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class WatchPoller;

namespace Ui {
class ToolWatch;
}

// The Watch: three lists (data-record items, variables, array elements) of live values that the
// user drags in from the Source tool, grouped by connection window. Unlike the other tools it
// follows every connection page at once, through the command channels the launcher hands it
// once a second: data records arrive by subscription, variables and arrays are polled.
//
// Threads: everything runs in the GUI thread but the polling's commands. Each turn of the
// rotation hands one window's commands to that page's poller (a thread of the Watch's own per
// page), whose results come back queued (OnPollDone): a controller that stops answering holds
// only its own poller, its turns end with failed reads (empty values) when the service gives up
// on each command, and a turn that comes while its last one still runs is let go. A page's
// poller ends, waiting for its command in flight, when the page leaves the window order (the
// launcher sends that order before it lets the page and its client go) and when the Watch goes.
class ToolWatch : public CTervoTool
{
    Q_OBJECT

public:
    // Whole arrays and element indexes above this are not added: a drop must not make
    // millions of rows or poll commands.
    static constexpr int kMaxArrayElements = 16000;
    static constexpr int kRefreshPeriodMs = 50;
    // Each tick asks the launcher for the channels; its answer runs one turn of the polling.
    static constexpr int kChannelRequestPeriodMs = 1000;
    // Tests only: this environment variable, read once per process, sets that period (in ms,
    // 1 to kChannelRequestPeriodMs) in its place, so they wait on short turns.
    static constexpr const char* kChannelRequestPeriodVariable = "TERVO_TEST_WATCH_PERIOD_MS";
    // The period in force: kChannelRequestPeriodMs unless the test switch says otherwise.
    static int ChannelRequestPeriodMs();
    // Pages of the three stacked widgets.
    static constexpr int kHintPageIndex = 0;
    static constexpr int kTreePageIndex = 1;
    // Tree columns.
    enum Column {
        ColumnName = 0,
        ColumnValue = 1,
        ColumnWindow = 2,
        ColumnKey = 3,
        ColumnSort = 4,
        ColumnInfo = 5,  // data record: descriptor text; arrays: element index
    };

    explicit ToolWatch(QWidget* parent = nullptr);
    ~ToolWatch() override;

    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetConnectionInfo(ConnectionStatus status) override;
    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void UpdateEnableState() override;
    void ApplyCommandChannels(QList<ChannelRecord> channels) override;
    void SetWindowOrder(QList<ConnectionStatus> order) override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;

    // Rows from the drag text (see framework/ToolDragText.h) and from the settings.
    void AddDataRecordItem(int window, const QString& mapKey);
    void AddRestoredDataRecordItem(int window, const QString& text, const QString& information);
    void AddVariable(int window, const QString& name);
    // key: "name[index]" for one element, "name[-count]" for a whole array.
    void AddArray(int window, const QString& key);
    // Reads a drop's text; false when it is not a tool drag text.
    bool DropText(const QString& text);
    // Deletes these rows as the trees' Delete menu does.
    void DeleteRows(QTreeWidget* tree, const QList<QTreeWidgetItem*>& selected);
    // The array commands of every window, from the rows of the Variables and Array lists.
    void RebuildArrayQueries();
    // Writes the newest records' values into the data-record rows (the 50 ms timer).
    void RefreshDataRecordRows();

    static QTreeWidgetItem* FindWindowRow(QTreeWidget* tree, int window);

    // For tests: what the Watch holds.
    const QList<WatchPollSet>& PollSets() const { return m_pollSets; }
    const QList<WatchWindowRequest>& PendingSubscriptions() const { return m_pendingSubscriptions; }
    const QList<WatchWindowRequest>& PendingRemovals() const { return m_pendingRemovals; }
    const QHash<QString, QString>& LastValues() const { return m_lastValues; }
    int RecordChannelCount() const { return int(m_recordChannels.size()); }
    // Some page's turn of the polling is still sending its commands.
    bool HasTurnsRunning() const;
    QTreeWidget* DataRecordTree() const;
    QTreeWidget* VariableTree() const;
    QTreeWidget* ArrayTree() const;

public slots:
    void on_actionRedock_triggered();
    void on_actionPreferences_triggered();
    void on_actionToolHelp_triggered();
    void on_ToolFireDataSource1_clicked();
    void on_ToolFireDataSource2_clicked();
    void on_ToolFireDataSource3_clicked();
    void OnEventDataRecord(TervoId sender, QByteArray record);
    void OnUpdateTick();
    void OnUpdateVariable(QString key, QString value);
    void OnUpdateArray(QString key, QString value);
    void OnUpdateDone();
    // A poller's turn has ended: its values go into the rows that are still there.
    void OnPollDone(WatchPollJob job);
    void OnDisconnected();
    void on_TreeDataRecord_customContextMenuRequested(const QPoint& position);
    void on_TreeVariables_customContextMenuRequested(const QPoint& position);
    void on_TreeArray_customContextMenuRequested(const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetUpTrees();
    void ShowDeleteMenu(QTreeWidget* tree, const QPoint& position);
    void ShowTreePage(QTreeWidget* tree);
    void ShowHintPageWhenEmpty(QTreeWidget* tree);
    QTreeWidgetItem* FindOrAddWindowRow(QTreeWidget* tree, int window);
    QTreeWidgetItem* FindOrAddDataRecordWindow(int window, const QString& mapSet);
    void AppendDataRecordRow(QTreeWidgetItem* parent, int window,
                             const RecordFieldDescriptor& descriptor);
    void ForgetRowKeys(QTreeWidgetItem* row);
    static void ResizeColumns(QTreeWidget* tree);

    // Data-record channels.
    WatchMapSet* FindMapSet(const QString& name, bool readWhenMissing);
    void ApplyRemovals(const QList<ChannelRecord>& channels);
    void ApplySubscriptions(const QList<ChannelRecord>& channels);
    void RefreshChannels(const QList<ChannelRecord>& channels);
    void CheckMapSets(const QList<ChannelRecord>& channels);
    void WithdrawRequest(WatchRecordChannel& channel, CTervoClient* client);
    std::vector<std::unique_ptr<WatchRecordChannel>>::iterator FindChannel(int window);
    void RefreshWindowRows(QTreeWidgetItem* windowRow, const QByteArray& record, bool rangeFlag);

    // Polling.
    void PollNextWindow(const QList<ChannelRecord>& channels);
    WatchPollJob BuildPollJob(const WatchPollSet& set) const;
    void ShowArrayResults(const WatchPollJob& job);
    void ShowVariableResults(const WatchPollJob& job);
    WatchPoller& PollerOf(int window);
    // Ends (and waits for) the pollers of the windows that are not in the order.
    void EndPollersOutside(const QList<ConnectionStatus>& order);

    std::unique_ptr<Ui::ToolWatch> m_ui;
    QBasicTimer m_refreshTimer;         // 50 ms: data-record values
    QBasicTimer m_channelRequestTimer;  // 1000 ms: asks the launcher for the channels
    std::vector<std::unique_ptr<WatchMapSet>> m_mapSets;  // read once per map set
    QHash<QString, QString> m_lastValues;  // variable and element key -> last shown value
    QList<WatchPollSet> m_pollSets;
    QMutex m_channelLock;  // guards m_recordChannels
    std::vector<std::unique_ptr<WatchRecordChannel>> m_recordChannels;
    QList<WatchWindowRequest> m_pendingSubscriptions;
    QList<WatchWindowRequest> m_pendingRemovals;
    int m_pollPosition = 0;  // the poll set the next polling step reads
    // One poller per window polled so far; ended before the window's page may go.
    std::map<int, std::unique_ptr<WatchPoller>> m_pollers;
};
