#pragma once
// The Scope's capture engine: four capture windows, one per connection whose records the
// Scope plots, with the trigger settings and the record intake. Everything runs in the GUI
// thread; the lock keeps the windows consistent for the 100 ms snapshots and bounds how long
// a record may wait.
//
// Locks. m_lock (not recursive) guards the set of windows and everything given to them:
//   read   record intake (tried for at most kIntakeWaitMs, else the record is dropped) and
//          SetTriggerOffset;
//   write  every change of windows, operands, plot time, trigger, recording or capture state.
// Operations marked "caller holds the write lock" (Snapshot, ApplyDeviceInfo) run inside
// LockForWrite() ... Unlock(); no operation that takes the lock may be called in between.
// Each window's own live and display locks are described in CDbDataRecord.h.
//
// The windows' signals reach the holder's slots by direct connections, inside the emitting
// call; the holder's own two signals are meant for queued connections to the tool.
#include "tools/scope/engine/CDbDataRecord.h"
#include "tools/scope/engine/ScopeChannelRef.h"
#include "tools/scope/engine/ScopeTriggerSettings.h"
#include "common/TervoTypes.h"
#include <QObject>
#include <QReadWriteLock>
#include <array>

class CRecordDbHolder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWindowCount = 4;
    // Longest a record waits for the lock before it is dropped.
    static constexpr int kIntakeWaitMs = 100;

    explicit CRecordDbHolder(QObject* parent = nullptr);
    ~CRecordDbHolder() override;

    // Record intake: every window of that sender takes the record.
    void DispatchDataRecord(TervoId sender, const QByteArray& record);

    // Adds an operand to the window of that id, or to the first free one; false when four
    // other connections own the windows.
    bool AssignWindow(int windowId, const QString& connection, const QString& operand, int plotId,
                      const QString& mapSet, const DataRecordField& field);
    // Removes the operand; the window is freed with its last operand.
    void RemoveOperand(int windowId, const QString& operand, int plotId);
    void UpdateOperandField(int windowId, const QString& operand, int plotId,
                            const DataRecordField& field);
    void SetRunningAverage(int windowId, const QString& operand, int plotId, bool on);
    void SetRateOfChange(int windowId, const QString& operand, int plotId, bool on);

    void ListWindows(QList<int>& windowIds, QStringList& connections, QStringList& mapSets) const;
    bool IsWindowInUse(int windowId) const;
    bool IsEmpty();
    QList<ScopeChannelRef> ListChannels(int windowId);

    void SetDeviceId(int windowId, qint16 deviceId);
    void SetCounterField(int windowId, const DataRecordField& field);
    void SetTimeBase(int windowId, double tm);
    double TimeBase(int windowId) const;
    // Records the window took into its live buffers; 0 for a window the engine lacks.
    qint64 RecordsTaken(int windowId) const;
    int SubscriptionId(int windowId) const;
    void SetSubscriptionId(int windowId, int id);
    // Links the window's operands and counter to the controller's map (caller holds the
    // write lock).
    void ApplyDeviceInfo(int windowId, const ControllerInfo& controller);

    void SetPlotTime(double ms);
    void SetTriggerOffset(double ms);
    void SetTriggerSettings(const ScopeTriggerSettings& settings);
    ScopeTriggerSettings TriggerSettings() const { return m_trigger; }
    void SetRecording(bool on);
    void ResetCaptures();
    void ClearCaptureReady();
    // Empties out, then fills it from the window of that id (caller holds the write lock).
    void Snapshot(int windowId, ChannelBufferList& out);

    void LockForWrite();
    void Unlock();

    // The window in slot 0 to 3, for the tests and the tool's read-only views.
    const CDbDataRecord& Window(int slot) const { return *m_windows[static_cast<size_t>(slot)]; }
    int TriggerWindow() const { return m_triggerWindow; }

signals:
    void FireTriggerStatus(int state);
    void FireTriggerPlotDone();

public slots:
    void OnTriggerStatus(int windowId, int mode, int state);
    void OnTriggerPlotDone(int windowId);
    void OnBufferData(int windowId, bool ready);

private:
    CDbDataRecord* FindWindow(int windowId) const;
    CDbDataRecord* FirstFreeWindow() const;

    QReadWriteLock m_lock;
    bool m_plotDone = false;  // a Single capture completed; recording stops after the intake
    std::array<std::unique_ptr<CDbDataRecord>, kWindowCount> m_windows;
    int m_triggerWindow = -1;  // slot of the trigger window, -1 when none
    ScopeTriggerSettings m_trigger;
};
