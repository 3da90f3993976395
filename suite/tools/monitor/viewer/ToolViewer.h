#pragma once

#include "common/TervoTypes.h"
#include "framework/CTervoTool.h"
#include "tools/monitor/viewer/panels/RecordBlock.h"

#include <QByteArray>
#include <QMutex>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class FormAmpStatusGroup;
class FormAxisGroup;
class FormAxisStatusGroup;
class FormCoordGroup;
class FormEthGroup;
class FormIoGroup;
class FormStatusGroup;
class FormVXR70IO;
class FormZebAnalog;
class FormZebStatus;
class QLabel;
class WidgetResizeStack;
namespace Ui {
class ToolViewer;
}

// The Viewer: one window per connection that shows the controller's live data record as a
// fixed page of status panels. The model's watchId picks the page (1 to 5; page 0 says there is
// none); map.xml says where each value lies, read into the field table at every device change.
// The window subscribes a data-record rate through the connection's client, keeps only the
// newest record and redraws the panels of the shown page every 150 ms. The only commands it
// causes are "DR 8\r" (PCI), "DR 10\r" and, through the client, "DR 0\r".
//
// Threads: everything runs in the GUI thread; the client's record and event signals arrive
// queued. The record lock guards the latest record only, which the client's signal replaces,
// UpdateEnableState clears and the refresh copies.
class ToolViewer : public CTervoTool
{
    Q_OBJECT

public:
    static constexpr int kPages = 6;  // page 0 is the message page, 1 to 5 are by watchId
    static constexpr int kRefreshMs = 150;
    static constexpr int kRetryMs = 250;
    static constexpr int kApplyWaitMs = 500;

    explicit ToolViewer(QWidget* parent = nullptr);
    ~ToolViewer() override;

    int GetToolKind() const override;
    void SetClient(CTervoClient* client, CProcCommand* worker) override;
    void SetDeviceInfo(ControllerInfo info, CommandNameSet names) override;
    void SetFloating(bool floating) override;
    void UpdateEnableState() override;
    bool SetViewState(int state) override;

    // What the window shows and holds, for its tests.
    int CurrentPage() const;
    QWidget* Page(int index) const;
    QString MessageText() const;
    const ViewerFieldTable& FieldTable() const { return m_fields; }
    QByteArray LatestRecord() const;
    int RequesterId() const { return m_requesterId; }
    bool RefreshRunning() const { return m_refreshTimer != 0; }
    // Runs one refresh now, as a tick of the refresh timer does.
    void Refresh();

public slots:
    void OnDevConnected();
    void OnEvtGeneric(TervoEvent event, TervoId id, TervoError error, QByteArray payload);
    void OnEventDataRecord(TervoId id, QByteArray record);
    void OnStartDataRecord();
    void OnStopDataRecord();
    void on_actionPreference_triggered();
    void on_actionViewerHelp_triggered();

protected:
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using PanelRefresh =
        std::function<void(const QString&, const ViewerFieldTable&, const QByteArray&)>;

    void BuildPages();
    QWidget* AddPage(int index);
    template <typename Panel>
    Panel* AddPanel(int page, Panel* panel);
    void RebuildFieldTable();
    void StartRefreshTimer();
    void ConnectRecordSignals(bool connectSignals);
    void ApplyWish(const QString& command, int rate);

    std::unique_ptr<Ui::ToolViewer> m_ui;
    WidgetResizeStack* m_stack = nullptr;
    QLabel* m_message = nullptr;                       // page 0
    std::vector<PanelRefresh> m_panelRefresh[kPages];  // the panels of each page
    FormZebStatus* m_zebStatus = nullptr;              // page 2's, given the description
    FormZebAnalog* m_zebAnalog = nullptr;
    QByteArray m_latestRecord;    // the newest record; guarded by m_recordLock
    mutable QMutex m_recordLock;  // guards m_latestRecord only
    ViewerFieldTable m_fields;    // every field of the controller's map by its full key
    int m_refreshTimer = 0;       // the refresh's timer id, 0 when none runs
    int m_requesterId = 0;        // this window's data-record wish at the client
    QTimer m_startRetry;          // one pending retry of the subscription at most
    QTimer m_stopRetry;           // one pending retry of the withdrawal at most
};
