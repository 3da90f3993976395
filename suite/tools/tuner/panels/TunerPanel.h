#pragma once
// What the four tuning method panels share: the signals the Tuner window connects, the run of
// the panel (TuningRun, for which the panel is the hooks), Tune and Cancel, the axis list of the
// controller, and the frame of the panel's settings in the window's entry. Each panel builds its
// own form and says, through the hooks, where its method differs.

#include <QtCore/QList>
#include <QtWidgets/QWidget>

#include "data/catalogue/ControllerInfo.h"
#include "tools/tuner/program/TunerProfileSetting.h"
#include "tools/tuner/run/TuningRun.h"
#include "tools/tuner/run/TuningRunHooks.h"

class CProcCommand;
class CTervoClient;
class QComboBox;
class QDialogButtonBox;
class QPushButton;
class QSettings;

class TunerPanel : public QWidget, protected TuningRunHooks
{
    Q_OBJECT

public:
    explicit TunerPanel(QWidget* parent = nullptr);
    ~TunerPanel() override;

    // Starts the run with the window's profile, client and worker; during a run: a stop.
    void BeginSession(TunerProfileSetting profile, CTervoClient* client, CProcCommand* worker);
    // Keeps the controller's description and lists one letter per axis.
    void SetControllerInfo(const ControllerInfo& controller);
    // RP, TP, TE in counts and the torque in volts, as the last upload left them.
    void GetTuningData(QList<qint32>& rp, QList<qint32>& tp, QList<qint32>& te,
                       QList<double>& tt) const;
    // Tune when commands may be sent and no run is active; Cancel while a run is active.
    virtual void SetTuneEnabled(bool allowed);

    void SaveSettings(const QString& group, int toolKind, int windowIndex, int windowCount);
    void LoadSettings(const QString& group, int toolKind, int windowIndex);

    bool IsRunActive() const { return m_run.IsActive(); }
    bool IsTransferRunning() const { return m_run.IsTransferRunning(); }

signals:
    void FireStartTuning();
    void FireStopTuning();
    void FireNewDataReady();
    void FireRestoreDefault();
    void FireDebugTuneProgram(QString program);
    void FireDebugMotionProgram(QString program);
    void FireProgressInfo(QString text);
    void FireProgressRange(int minimum, int maximum);
    void FireProgressMaxRange(int maximum);
    void FireProgressValue(int value);
    void FireProgressVisible(bool visible);

public slots:
    // Tune: the buttons for a running run, the restore preference, FireStartTuning.
    void OnStartTuning();
    // Cancel (and the window): the run finishes at its next tick.
    void OnStopTuning();
    void OnAsyncOpDone();
    virtual void OnLoadDefault() = 0;
    void OnAsyncOpStart();
    void OnAsyncOpEnd();

protected:
    // Connects Tune, Cancel and Restore Defaults of the form's button box and disables Tune
    // and Cancel; called by each panel once its form is set up.
    void SetUpButtons(QDialogButtonBox* buttons);
    QPushButton* TuneButton() const;
    QPushButton* CancelButton() const;
    QPushButton* RestoreButton() const;
    virtual QComboBox* AxisCombo() const = 0;
    virtual QComboBox* ProfileCombo() const = 0;
    // Enables or disables the panel's groups for the start (true) or the end of a run.
    virtual void SetRunControls(bool running) = 0;
    // The panel's own group in the window's settings entry, and its keys.
    virtual QString SettingsGroup() const = 0;
    virtual void WriteSettings(QSettings& settings) const = 0;
    virtual void ReadSettings(QSettings& settings) = 0;
    // A language change: the axis and test-profile lists go back to their construction items.
    void ResetLists();
    bool event(QEvent* event) override;
    // The combo index read back, applied only when the list has such an item.
    static void ReadIndex(QSettings& settings, const QString& key, QComboBox* combo);

    void EndProgressRelay() { m_run.EndProgressRelay(); }
    TuningRun& Run() { return m_run; }
    const ControllerInfo& Controller() const { return m_run.Controller(); }

    // The run's hooks every panel answers alike.
    QWidget* RunParent() override { return this; }
    QString AxisLetter() const override;
    int TestProfileIndex() const override;
    bool IsTuneButtonEnabled() const override;
    void SetCancelButtonEnabled(bool enabled) override;
    void FinishTuning() override;

private:
    TuningRun m_run;
    QDialogButtonBox* m_buttons = nullptr;
};
