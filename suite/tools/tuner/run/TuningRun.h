#pragma once
// The tuning run of one method panel, from Tune until the panel is idle again: a state machine
// driven by a timer in the GUI thread. It checks the controller's array space, backs up the
// user's program, runs the method's tuning program and polls its result and gains, records the
// axis's answer to a test move in four controller arrays, uploads them, and cleans up: stops the
// controller, leaves the motor on (or off after a stop or a failed result) and downloads the
// backup again. Commands block the GUI thread until their reply; program transfers run in the
// transfer worker's thread, whose end the run learns of through FireProcessDone.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "common/TervoTypes.h"
#include "data/catalogue/ControllerInfo.h"
#include "tools/tuner/program/TunerProfileSetting.h"

class CProcCommand;
class CTervoClient;
class TuningRunHooks;

class TuningRun : public QObject
{
    Q_OBJECT

public:
    // The run states; the number is what the next tick executes.
    enum State {
        kArm = 0,
        kWaitTransfer = 1,
        kBackup = 2,
        kTuningProgram = 3,
        kStartTuning = 4,
        kPollResult = 5,
        kArrays = 6,
        kMotionProgram = 7,
        kRecord = 9,
        kWaitRecord = 10,
        kUpload = 11,
        kCleanUp = 12,
        kToFinish = 13,
        kFinish = 14,
        kAfterRestore = 15,
    };

    explicit TuningRun(TuningRunHooks& hooks, QObject* parent = nullptr);
    ~TuningRun() override;

    // Checks the connection and the array space and starts the timer; during a run: a stop.
    void BeginSession(const TunerProfileSetting& profile, CTervoClient* client,
                      CProcCommand* worker);
    void SetControllerInfo(const ControllerInfo& controller) { m_controller = controller; }
    const ControllerInfo& Controller() const { return m_controller; }
    // Back up the user's program and put it back afterwards.
    void SetRestoreFlag(bool restore) { m_restore = restore; }
    // The finish runs at the next tick; without a timer the run ends at once.
    void RequestStop();
    // Ends the run: idle state, no client or worker, no timer.
    void Reset();

    bool IsActive() const { return m_timerId != 0; }
    bool IsTransferRunning() const { return m_transferRunning; }
    int StateNow() const { return m_state; }
    // RP, TP and TE in counts; the torque in volts.
    void GetTuningData(QList<qint32>& rp, QList<qint32>& tp, QList<qint32>& te,
                       QList<double>& tt) const;

    // Relays the worker's and the client's progress while a transfer runs.
    void OnAsyncOpStart();
    void OnAsyncOpEnd();
    void EndProgressRelay();

    static constexpr int kServerWaitMs = 500;
    // Raw torque 32767 is 10 V.
    static constexpr double kTorqueCountsPerVolt = 3276.7;

signals:
    void FireNewDataReady();
    void FireDebugTuneProgram(QString program);
    void FireDebugMotionProgram(QString program);
    void FireProgressInfo(QString text);
    void FireProgressRange(int minimum, int maximum);
    void FireProgressMaxRange(int maximum);
    void FireProgressValue(int value);
    void FireProgressVisible(bool visible);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Tick();
    void ExecuteStep(const QString& axis);

    void StepArm();
    void StepWaitTransfer();
    void StepBackup(const QString& axis);
    void PrepareAxis(const QString& axis);
    void StepTuningProgram();
    void StepStartTuning();
    void StepPollResult(const QString& axis);
    void StepArrays(const QString& axis);
    void StepMotionProgram();
    void StepRecord(const QString& axis);
    void StepWaitRecord();
    void StepUpload();
    void StepCleanUp();
    void StepFinish(const QString& axis);
    void StepAfterRestore();

    TervoError Send(const QString& command, QByteArray& reply,
                    int mode = 0 /* CTervoClient::MODE_NORMAL */);
    void SendUnchecked(const QString& command);
    bool SendChecked(const QString& command, QByteArray* reply = nullptr, int mode = 0);
    QByteArray QueryReply(const QString& command);
    // Starts a program download whose end state 1 waits for; false when the worker refused.
    bool StartDownload(const QByteArray& program, const QString& title, int nextOnSuccess,
                       int nextOnFailure);
    QString DownloadRefusalText() const;
    void Critical(const QString& caption, const QString& text);
    bool CanTalk() const;
    bool TransferBusy() const;

    TuningRunHooks& m_hooks;

    int m_state = kArm;
    bool m_stop = false;     // a stop was asked for or the connection was lost
    int m_timerId = 0;       // the run is active while this is not 0
    bool m_restore = false;  // back up the user's program and download it again
    QByteArray m_backup;     // the user's program as uploaded
    TunerProfileSetting m_profile;
    CTervoClient* m_client = nullptr;  // not owned
    CProcCommand* m_worker = nullptr;  // not owned
    ControllerInfo m_controller;
    bool m_transferRunning = false;
    TervoError m_transferResult = 0;
    QString m_transferText;
    QList<qint32> m_rp;
    QList<qint32> m_tp;
    QList<qint32> m_te;
    QList<qint32> m_tt;  // raw torque

    bool m_error = false;          // the tuning program ended with a failure result
    bool m_backupPending = false;  // the backup upload has been started
    QString m_transferTitle;
    int m_nextOnSuccess = kFinish;
    int m_nextOnFailure = kFinish;

    // A tick that comes while a step still runs (inside a message box's event loop) does
    // nothing; a stop asked for meanwhile takes effect once the step is done.
    bool m_inStep = false;
    bool m_stopDuringStep = false;

    QList<QMetaObject::Connection> m_relay;
};
