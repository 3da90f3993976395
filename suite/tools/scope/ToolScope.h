#pragma once
// The Scope: plots live data-record fields of up to four connections against time. The user
// drops data-record items from the Source tool onto the plot, chooses a trigger and presses
// Start; the Scope then asks the launcher for the command channels of the connections in use,
// reads each controller's sample time, subscribes data records through each connection's
// client, feeds the records to its capture engine and every 100 ms hands the plot a snapshot
// of each capture window. Stop, a completed Single capture or hiding the tool ends the plot and
// cancels the subscriptions. Everything runs in the GUI thread; the records arrive queued from
// the clients' event threads.
#include "common/TervoTypes.h"
#include "framework/CTervoTool.h"
#include "plot/PlotPrinter.h"
#include "tools/scope/engine/CRecordDbHolder.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <memory>

class FormScopePlot;
namespace Ui {
class ToolScope;
}

class ToolScope : public CTervoTool
{
    Q_OBJECT

public:
    static constexpr int kSnapshotPeriodMs = 100;
    static constexpr int kStepDelayMs = 100;  // stop after a failed start; recording on
    static constexpr int kPreferencesPage = 7;
    static constexpr int kCommandWaitMs = 500;
    static constexpr double kDefaultTm = 1000.0;
    static constexpr double kLevelLimit = 1e12;
    static constexpr int kEdgesKept = 2;
    // What the next ApplyCommandChannels answers.
    enum PendingRequest {
        PendingNothing = 0,
        PendingStart = 1,
        PendingStop = 2
    };

    explicit ToolScope(QWidget* parent = nullptr);
    ~ToolScope() override;

    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void UpdateEnableState() override;
    bool SetViewState(int state) override;
    void ApplyCommandChannels(QList<ChannelRecord> channels) override;
    void SetWindowOrder(QList<ConnectionStatus> order) override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;

    // Adds a restored operand of a connection window; the new plot id, or -1.
    int AddSourceByOperand(int windowId, const QString& operand);
    // The source key of the trigger box's items: "<window>$<operand>$<plot id>".
    static QString SourceKey(int windowId, const QString& operand, int plotId);

    FormScopePlot* Plot() const { return m_form; }
    CRecordDbHolder& Engine() { return m_engine; }
    Ui::ToolScope* Form() const { return m_ui.get(); }
    bool IsPlotting() const { return m_plotting; }
    int PendingRequestKind() const { return m_pendingRequest; }
    double PlotTime() const { return m_plotTime; }
    // Printing: tests replace the dialog step to print to a file.
    PlotPrinter& Printer() { return m_printer; }

public slots:
    void OnTriggerEnabled(bool on);
    void OnTriggerSelectChanged(int index);
    void OnTriggerValueChanged(double value);
    void OnTriggerOffsetChanged(double x);
    void OnTriggerOffsetEntered(double value);
    void OnTriggerLevelChanged(double value);
    void OnTriggerDivChanged(double division);
    void OnTriggerUpdateSelectedSourceColor();
    void OnTotalPlotTimeChanged(double total);
    void OnEnableRunningAvg(int windowId, QString operand, int plotId, bool on);
    void OnPlotRateOfChange(int windowId, QString operand, int plotId, bool on);
    void OnAddDataFromMap(int windowId, QString key);
    void OnDeleteData(int windowId, QString operand, int plotId);
    void OnChangeDataLabel(int windowId, QString operand, int plotId, QString label, QColor color);
    void OnStartPlot();
    void OnStopPlot();
    void OnStartRecording();
    void OnEvtDataRecord(TervoId sender, QByteArray record);
    void OnTriggerStatus(int state);
    void on_actionPreferences_triggered();
    void on_actionToolHelp_triggered();
    void on_actionPrint_triggered();
    void on_actionRemoveAllSources_triggered();
    void on_actionChooseSources_triggered();

protected:
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    const ConnectionStatus* FindWindow(int windowId) const;
    void AppendSourceItem(int windowId, const QString& operand, int plotId, const QString& label,
                          const QColor& color);
    void UpdateRemoveAllAction();
    void SnapshotAll();
    void ApplyDeviceInfoOf(const QList<ChannelRecord>& channels);
    void StartChannels(const QList<ChannelRecord>& channels);
    bool StartChannel(const ChannelRecord& channel);
    void StopChannels(const QList<ChannelRecord>& channels);
    void FailStart(const QString& title, TervoError result, const QByteArray& reply);
    void SetUpTriggerControls();
    // The level box shows whole numbers for the bit-pattern edges, else two decimals.
    void ShowLevelDecimalsOf(int edge);
    // The button box's OK and Cancel are the Scope's Start and Stop.
    void NameStartButtons();
    void ConnectForm();
    void PaintStatus(const QString& text, const QColor& color);
    QList<int> WindowsInUse() const;

    std::unique_ptr<Ui::ToolScope> m_ui;
    FormScopePlot* m_form = nullptr;
    int m_pendingRequest = PendingNothing;
    bool m_plotting = false;
    int m_timerId = 0;
    double m_plotTime = 0.0;
    CRecordDbHolder m_engine;
    PlotPrinter m_printer;
    // Subscription ids of the windows this Scope subscribed, until the stop cancels them.
    QMap<int, int> m_subscriptions;
};
