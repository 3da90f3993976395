#pragma once
// The Tuner: tunes the servo filter of one axis of its connection's controller. A stack of five
// pages (the method choice and the Crossover, General, Curve Follower and Manual panels), the
// test-profile and advanced filter pages beside them, and the response plot below. The window
// prepares each run (profile, record interval, on the Manual page the filter parameters the
// user changed), hands it to the panel shown, holds every tool of the connection off the
// controller while it lasts, and plots what the run recorded.
//
// A run is never left half-way: while one is active, hiding the window or changing the page
// stops it, and closing is refused until the run has ended (the panel still has to put the
// user's program back into the controller).
#include "framework/CTervoTool.h"
#include "tools/tuner/program/TunerAdvanceSetting.h"
#include "tools/tuner/program/TunerProfileSetting.h"

#include <QSize>
#include <QStringList>

#include <memory>

class FormAdvanceSetting;
class FormProfileSetting;
class QAction;
class QActionGroup;
class QLabel;
class QProgressBar;
class TunerCrossover;
class TunerFollower;
class TunerHome;
class TunerIterative;
class TunerManual;
class TunerPanel;
class TunerPlotArea;
namespace Ui {
class ToolTuner;
}

class ToolTuner : public CTervoTool
{
    Q_OBJECT

public:
    enum Page {
        PageHome = 0,
        PageCrossover = 1,
        PageGeneral = 2,
        PageFollower = 3,
        PageManual = 4,
        PageCount = 5
    };
    static constexpr int kPreferencesPage = 9;
    static constexpr QSize kWindowSize{800, 600};
    // Controller array elements the profile page may plan a recording with.
    static constexpr int kArraySpace = 8000;
    static constexpr double kDefaultTm = 1000.0;
    // The program labels are asked for this long after the Manual page is shown, and asked
    // again this often while commands are held off.
    static constexpr int kLabelDelayMs = 1000;
    // Models the Tuner cannot tune: the window stays disabled for them.
    static constexpr int kUntunableModel = 0x41;
    static constexpr int kUntunableModelPlus = 0x1041;

    explicit ToolTuner(QWidget* parent = nullptr);
    ~ToolTuner() override;

    void SetDeviceInfo(ControllerInfo info, CommandNameSet names) override;
    void SetFloating(bool floating) override;
    int GetToolKind() const override;
    void SetConnected(bool connected) override;
    void UpdateEnableState() override;
    bool SetViewState(int state) override;
    void SaveWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                            bool write) override;
    void RestoreWindowSettings(QString group, int index, QList<ConnectionEntry> entries,
                               bool read) override;

    // Reads the Manual axis's filter parameters from the controller into the window's record
    // and shows them; off the Manual page or without a connection only shows the record.
    void ReadFilterParameters();
    // Writes the parameters the user changed on the Manual page, then reads them all back.
    void ApplyFilterParameters();

    int CurrentPage() const;
    bool IsTuning() const { return m_tuning; }
    const TunerAdvanceSetting& FilterRecord() const { return m_filter; }
    double RecordInterval() const;
    TunerPlotArea* PlotArea() const { return m_plot; }
    FormProfileSetting* ProfilePage() const { return m_profile; }
    FormAdvanceSetting* AdvancePage() const { return m_advance; }
    TunerHome* HomePage() const { return m_home; }
    TunerCrossover* CrossoverPanel() const { return m_crossover; }
    TunerIterative* IterativePanel() const { return m_iterative; }
    TunerFollower* FollowerPanel() const { return m_follower; }
    TunerManual* ManualPanel() const { return m_manual; }

public slots:
    void OnChangeTuner(int index);
    void OnChangeTuner(QAction* action);
    void OnRestoreDefault();
    void OnSaveProfileSetting();
    void OnCancelProfileChanges();
    void OnStartTune();
    void OnStopTune();
    void OnUpdateTuningPlot();
    void OnChangeAxis(int index);
    void OnRequestDefaultProgram();
    void OnUpdateTuneDebug(QString text);
    void OnUpdateMotionDebug(QString text);

    void on_actionToolHelp_triggered();
    void on_actionPreference_triggered();
    void on_actionPrint_triggered();
    void on_actionShowOverlay_triggered(bool show);
    void on_actionSaveAsOverlay_triggered();
    void on_actionSavePlotData_triggered();
    void on_actionSaveOverlayData_triggered();
    void on_actionLoadData_triggered();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildPages();
    void BuildStatusBar();
    void ConnectActions();
    template <typename Panel>
    void ConnectPanel(Panel* panel);
    void ShowPage(int index);
    // Stops the run of page (pages 1 to 4); the panel ends it and emits its stop.
    void StopRunOf(int page);
    void StopIdlePanels();
    // A panel's program transfer holds the connection's channel.
    bool IsTransferRunning() const;
    // The method panel of page; null for the home page.
    TunerPanel* PanelOf(int page) const;
    void ReleaseCommands();
    bool IsUntunable() const;
    void WriteSettings(const QString& group, int index, int count) const;
    void ReadSettings(const QString& group, int index);

    std::unique_ptr<Ui::ToolTuner> m_ui;
    QActionGroup* m_pageActions = nullptr;
    TunerHome* m_home = nullptr;
    TunerCrossover* m_crossover = nullptr;
    TunerIterative* m_iterative = nullptr;
    TunerFollower* m_follower = nullptr;
    TunerManual* m_manual = nullptr;
    FormProfileSetting* m_profile = nullptr;
    FormAdvanceSetting* m_advance = nullptr;
    TunerPlotArea* m_plot = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    TunerAdvanceSetting m_filter;
    bool m_tuning = false;
    // This window disabled the connection's commands and owes the one re-enable.
    bool m_commandsDisabled = false;
    // A stop came while the panel was still starting: the run ended before it began.
    bool m_stoppedWhileStarting = false;
    bool m_starting = false;
};
