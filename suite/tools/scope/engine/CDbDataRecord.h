#pragma once
// One capture window of the Scope: the data records of one connection turned into one sample
// per operand, kept for a time span in bounded buffers, with the trigger test when the Scope's
// trigger points at this window.
//
// Locks. The holder's read/write lock guards the set of windows and everything a window is
// given from outside (ids, connection, operands, plot time, trigger, recording). Inside:
//   m_liveLock    guards the live buffers, index, endIndex, the trigger offset, the counter
//                 field and the trigger state;
//   m_displayLock guards the display buffers and displayReady.
// They are taken one after the other; only span completion (CRecordDbHolder::OnBufferData)
// holds the display lock while it takes the live lock. The live lock is never held while the
// display lock is taken.
//
// Units: a sample index counts the controller's servo samples since the capture started;
// tm is the controller's sample time (1024 * 1000 / tm samples a second); times given in
// milliseconds become int(ms / tm * 1024) samples.
#include "data/catalogue/ControllerInfo.h"
#include "data/records/DataRecordField.h"
#include "data/records/RecordChannelBuffer.h"
#include "tools/scope/engine/ScopeChannelRef.h"
#include "tools/scope/engine/ScopeTriggerSettings.h"
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class CRecordDbHolder;

// Buffers a window owns, or copies its snapshots hand out.
using ChannelBufferList = std::vector<std::unique_ptr<RecordChannelBuffer>>;

class CDbDataRecord : public QObject
{
    Q_OBJECT
    friend class CRecordDbHolder;

public:
    // Sample indexes are shifted back once they pass this, so they never overflow.
    static constexpr int kIndexShiftLimit = 0xF000000;
    // The counter in the records is 16 bits wide: a turn is this many samples.
    static constexpr int kCounterTurn = 65536;
    // While armed without a trigger for this long, the display shows live data again.
    static constexpr double kAutoReleaseMs = 5000.0;
    // Samples per tm of a millisecond.
    static constexpr double kSamplesPerTm = 1024.0;
    // Buffers hold this much more than the plot time.
    static constexpr double kCapacityMargin = 1.2;
    static constexpr double kDefaultTm = 1000.0;

    explicit CDbDataRecord(QObject* parent = nullptr);
    ~CDbDataRecord() override;

    // Under the live lock: live buffers cleared, index -1, endIndex 0, counter 0, not armed.
    void Reset();
    // Frees the window (ids, connection, controller, recording, trigger, counter field);
    // tm, plot time and the subscription id stay.
    void Clear();

    // Takes one record (the caller holds the holder's lock for reading).
    void AddDataRecord(qint16 sender, const QByteArray& record);
    // The trigger test of the trigger window, under the live lock.
    bool CheckTrigger();
    // Fills out (emptied first) with copies of the frozen span or of the live data; entries
    // already in out may lend their storage to the new copies.
    void Snapshot(ChannelBufferList& out);
    void SetPlotTime(double ms);
    void SetTimeBase(double newTm);
    void SetTriggerSettings(const ScopeTriggerSettings& settings);
    void ApplyDeviceInfo(const ControllerInfo& info);
    // Adds a live and a display buffer for the operand; false when either cannot be made.
    bool AllocateChannelBuffers(int plotId, const QString& operand, const DataRecordField& field);

    // Samples of a time in milliseconds at this window's tm.
    int MsToSamples(double ms) const;
    int Span() const { return MsToSamples(m_plotTime); }
    int Pretrigger() const { return MsToSamples(m_triggerOffset); }
    // Buffer room for a new operand: half the plot time's samples with margin, plus one.
    int CreationCapacity() const;
    // Buffer room after the plot time or the time base changed.
    int ResizeCapacity() const;

    // Read access, for the holder's users and the tests.
    int WindowId() const { return m_windowId; }
    qint16 DeviceId() const { return m_deviceId; }
    const QString& MapSet() const { return m_mapSet; }
    const QString& Connection() const { return m_connection; }
    double Tm() const { return m_tm; }
    double PlotTime() const { return m_plotTime; }
    double AutoReleaseSamples() const { return m_autoReleaseSamples; }
    int Index() const { return m_index; }
    // Records taken into the live buffers since the window was made (for measurements).
    qint64 RecordsTaken() const { return m_recordsTaken; }
    int EndIndex() const { return m_endIndex; }
    int TriggerState() const { return m_triggerState; }
    bool DisplayReady() const { return m_displayReady; }
    bool Recording() const { return m_recording; }
    const DataRecordField& CounterField() const { return m_counterField; }
    const ControllerInfo& Controller() const { return m_controller; }
    const ChannelBufferList& Live() const { return m_live; }
    const ChannelBufferList& Display() const { return m_display; }
    bool IsFree() const { return m_windowId == -1; }

signals:
    void FireTriggerStatus(int windowId, int mode, int state);
    void FireTriggerPlotDone(int windowId);
    void FireBufferData(int windowId, bool ready);

private:
    int NextIndex(quint16 counter) const;
    // Moves every live sample index by delta, dropping what falls below -span; index and
    // endIndex move alike. Under the live lock.
    void ShiftLive(int delta, int span);
    void RunTrigger(int newest, int pretrigger, int span);
    void CompleteSpanIfDue(int newest);
    // Freezes the span for display: the newest live sample moves to index span and the
    // display buffers take copies of the live ones. Under the display lock.
    void FreezeSpan();
    void ResizeBuffers(int capacity);
    void SetConnection(const QString& connection);
    RecordChannelBuffer* FindLive(const QString& operand, int plotId);
    RecordChannelBuffer* FindDisplay(const QString& operand, int plotId);
    static void AppendCopy(const RecordChannelBuffer& source, ChannelBufferList& spare,
                           ChannelBufferList& out);

    int m_windowId = -1;              // the launcher's id of the connection; -1 = free
    qint16 m_deviceId = -1;           // sender id of the records this window takes
    QString m_mapSet;                 // map set of the window's controller
    QString m_connection;             // connection string
    bool m_connectionUsable = false;  // it names an Ethernet, serial or PCI connection
    int m_subscriptionId = 0;         // requester id of the window's data-record subscription
    double m_tm = kDefaultTm;         // the controller's sample time
    double m_plotTime = 0.0;          // ms
    double m_autoReleaseSamples = kAutoReleaseMs / kDefaultTm * kSamplesPerTm;
    quint16 m_lastCounter = 0;  // counter of the last record
    int m_previousIndex = 0;    // index before the last record
    QMutex m_liveLock;
    ControllerInfo m_controller;
    int m_index = -1;                // newest sample; -1 = none yet
    qint64 m_recordsTaken = 0;       // records appended to the live buffers
    double m_triggerOffset = 0.0;    // ms from the left edge of the span
    int m_endIndex = 0;              // index at which a triggered span is complete
    DataRecordField m_counterField;  // the record's 16-bit sample counter
    ChannelBufferList m_live;        // filled by the records
    QMutex m_displayLock;
    bool m_displayReady = false;  // the display buffers hold a completed span
    ChannelBufferList m_display;  // the last completed span
    bool m_recording = false;
    ScopeTriggerSettings m_trigger;
    int m_triggerState = TriggerNotArmed;
};
