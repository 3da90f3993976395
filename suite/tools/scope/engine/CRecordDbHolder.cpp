/*
 * Routes controller data records into four capture windows and keeps those windows in step. A
 * record enters through DispatchDataRecord, which hands it to the windows of its sender under the
 * read lock; what a window finds out on the way comes back through direct signals into the three
 * On... slots, still inside that call. Those slots spread the trigger state and the frozen span to
 * the other windows, and they only note a finished capture, because stopping the recording needs
 * the write lock. The setters find a window by id and do nothing when none matches. Methods that
 * take m_lock must not be called between LockForWrite and Unlock.
 */
#include "tools/scope/engine/CRecordDbHolder.h"

#include <QMutexLocker>
#include <QReadLocker>
#include <QWriteLocker>

// The four windows are made once and reused: assigning and freeing change only their contents, so
// the pointers in the slots stay valid for the holder's lifetime.
CRecordDbHolder::CRecordDbHolder(QObject* parent) : QObject(parent)
{
    for (auto& window : m_windows) {
        window = std::make_unique<CDbDataRecord>();
        // Direct delivery matters: the slot has finished with all windows before the sending
        // window goes on with its record.
        connect(window.get(), &CDbDataRecord::FireTriggerStatus, this,
                &CRecordDbHolder::OnTriggerStatus, Qt::DirectConnection);
        connect(window.get(), &CDbDataRecord::FireTriggerPlotDone, this,
                &CRecordDbHolder::OnTriggerPlotDone, Qt::DirectConnection);
        connect(window.get(), &CDbDataRecord::FireBufferData, this, &CRecordDbHolder::OnBufferData,
                Qt::DirectConnection);
    }
}

CRecordDbHolder::~CRecordDbHolder()
{
    // Cut the signals first, so that nothing a window emits during Reset or Clear can run a slot
    // on a holder being torn down.
    for (auto& window : m_windows)
        window->disconnect(this);
    m_triggerWindow = -1;
    for (auto& window : m_windows) {
        window->Reset();
        window->Clear();
    }
}

// Takes no lock itself, so it can be used by methods that already hold m_lock. The id -1 finds the
// first free slot, which FirstFreeWindow relies on.
CDbDataRecord* CRecordDbHolder::FindWindow(int windowId) const
{
    for (const auto& window : m_windows) {
        if (window->m_windowId == windowId) return window.get();
    }
    return nullptr;
}

CDbDataRecord* CRecordDbHolder::FirstFreeWindow() const
{
    return FindWindow(-1);
}

void CRecordDbHolder::DispatchDataRecord(TervoId sender, const QByteArray& record)
{
    // On a timeout the record is lost, and a pending m_plotDone stays set for the next record that
    // gets through.
    if (!m_lock.tryLockForRead(kIntakeWaitMs)) return;
    // No break after a match: several windows may carry the same sender id.
    for (auto& window : m_windows) {
        if (static_cast<TervoId>(window->m_deviceId) == sender)
            window->AddDataRecord(static_cast<qint16>(sender), record);
    }
    m_lock.unlock();

    // The flag was raised by OnTriggerPlotDone while the read lock was held. QReadWriteLock can't
    // turn a read lock into a write lock, so the recording is stopped here, after the unlock.
    if (!m_plotDone) return;
    {
        QWriteLocker write(&m_lock);
        if (m_plotDone) {
            for (auto& window : m_windows)
                window->m_recording = false;
        }
        m_plotDone = false;
    }
    // Emitted after the write lock is released, so a receiver may call back into methods that
    // lock.
    emit FireTriggerPlotDone();
}

bool CRecordDbHolder::AssignWindow(int windowId, const QString& connection, const QString& operand,
                                   int plotId, const QString& mapSet, const DataRecordField& field)
{
    QWriteLocker write(&m_lock);
    CDbDataRecord* window = FindWindow(windowId);
    // An id that already has a window keeps it, so further operands of a connection join the same
    // slot. With ids 3, 7, -1, -1, id 9 takes slot 2.
    if (window == nullptr) window = FirstFreeWindow();
    if (window == nullptr) return false;
    window->m_mapSet = mapSet;
    window->SetConnection(connection);
    window->m_windowId = windowId;
    window->AllocateChannelBuffers(plotId, operand, field);
    return true;
}

// The operand is matched by name and plot id together, once in each list. The live lock is
// released before the display lock is taken, as the lock order demands.
void CRecordDbHolder::RemoveOperand(int windowId, const QString& operand, int plotId)
{
    QWriteLocker write(&m_lock);
    CDbDataRecord* window = FindWindow(windowId);
    if (window == nullptr) return;
    {
        QMutexLocker live(&window->m_liveLock);
        auto& list = window->m_live;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->name == operand && (*it)->id == plotId) {
                list.erase(it);
                break;
            }
        }
    }
    bool displayEmpty = false;
    {
        QMutexLocker display(&window->m_displayLock);
        auto& list = window->m_display;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->name == operand && (*it)->id == plotId) {
                list.erase(it);
                break;
            }
        }
        displayEmpty = list.empty();
    }
    // The display list has a buffer for each operand, even before a span completes, so an empty
    // list means that the last operand is gone. The result is carried out of the block so that
    // Reset takes the live lock with the display lock released.
    if (displayEmpty) {
        window->Reset();
        window->Clear();
    }
}

// Both buffers get the new field and scale, so a frozen span and the live data are read alike.
void CRecordDbHolder::UpdateOperandField(int windowId, const QString& operand, int plotId,
                                         const DataRecordField& field)
{
    QWriteLocker write(&m_lock);
    CDbDataRecord* window = FindWindow(windowId);
    if (window == nullptr) return;
    {
        QMutexLocker live(&window->m_liveLock);
        if (RecordChannelBuffer* buffer = window->FindLive(operand, plotId)) {
            buffer->UpdateField(plotId, operand, field);
            buffer->SetLinearScale(field.gain, field.linearOffset);
        }
    }
    QMutexLocker display(&window->m_displayLock);
    if (RecordChannelBuffer* buffer = window->FindDisplay(operand, plotId)) {
        buffer->UpdateField(plotId, operand, field);
        buffer->SetLinearScale(field.gain, field.linearOffset);
    }
}

// Switches the live buffer only; the display buffer is left as it is.
void CRecordDbHolder::SetRunningAverage(int windowId, const QString& operand, int plotId, bool on)
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows) {
        if (window->m_windowId != windowId) continue;
        QMutexLocker live(&window->m_liveLock);
        if (RecordChannelBuffer* buffer = window->FindLive(operand, plotId))
            buffer->SetFilterEnabled(on);
    }
}

void CRecordDbHolder::SetRateOfChange(int windowId, const QString& operand, int plotId, bool on)
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows) {
        if (window->m_windowId != windowId) continue;
        QMutexLocker live(&window->m_liveLock);
        if (RecordChannelBuffer* buffer = window->FindLive(operand, plotId))
            buffer->SetUseDerivative(on);
    }
}

// Appends to the three lists in step, so equal positions describe the same window if the lists had
// equal lengths on entry. They are not emptied first.
void CRecordDbHolder::ListWindows(QList<int>& windowIds, QStringList& connections,
                                  QStringList& mapSets) const
{
    for (const auto& window : m_windows) {
        if (window->IsFree()) continue;
        windowIds.append(window->m_windowId);
        connections.append(window->m_connection);
        mapSets.append(window->m_mapSet);
    }
}

bool CRecordDbHolder::IsWindowInUse(int windowId) const
{
    return FindWindow(windowId) != nullptr;
}

bool CRecordDbHolder::IsEmpty()
{
    QWriteLocker write(&m_lock);
    for (const auto& window : m_windows) {
        if (!window->IsFree()) return false;
    }
    return true;
}

// Reads the display list, so operands are listed before any span has been captured. An unknown id
// gives an empty list.
QList<ScopeChannelRef> CRecordDbHolder::ListChannels(int windowId)
{
    QList<ScopeChannelRef> channels;
    CDbDataRecord* window = FindWindow(windowId);
    if (window == nullptr) return channels;
    QMutexLocker display(&window->m_displayLock);
    for (const auto& buffer : window->m_display)
        channels.append(ScopeChannelRef{window->m_windowId, buffer->id, buffer->name});
    return channels;
}

void CRecordDbHolder::SetDeviceId(int windowId, qint16 deviceId)
{
    if (CDbDataRecord* window = FindWindow(windowId)) window->m_deviceId = deviceId;
}

void CRecordDbHolder::SetCounterField(int windowId, const DataRecordField& field)
{
    QWriteLocker write(&m_lock);
    CDbDataRecord* window = FindWindow(windowId);
    if (window == nullptr) return;
    QMutexLocker live(&window->m_liveLock);
    window->m_counterField = field;
}

void CRecordDbHolder::SetTimeBase(int windowId, double tm)
{
    if (CDbDataRecord* window = FindWindow(windowId)) window->SetTimeBase(tm);
}

// Returns 0.0 for an unknown id, so check the result before dividing by it.
double CRecordDbHolder::TimeBase(int windowId) const
{
    const CDbDataRecord* window = FindWindow(windowId);
    return window != nullptr ? window->m_tm : 0.0;
}

qint64 CRecordDbHolder::RecordsTaken(int windowId) const
{
    const CDbDataRecord* window = FindWindow(windowId);
    return window != nullptr ? window->RecordsTaken() : 0;
}

int CRecordDbHolder::SubscriptionId(int windowId) const
{
    const CDbDataRecord* window = FindWindow(windowId);
    return window != nullptr ? window->m_subscriptionId : 0;
}

void CRecordDbHolder::SetSubscriptionId(int windowId, int id)
{
    if (CDbDataRecord* window = FindWindow(windowId)) window->m_subscriptionId = id;
}

void CRecordDbHolder::ApplyDeviceInfo(int windowId, const ControllerInfo& controller)
{
    if (CDbDataRecord* window = FindWindow(windowId)) window->ApplyDeviceInfo(controller);
}

// Free windows get the plot time too; as Clear keeps it, a window assigned later starts with the
// current value.
void CRecordDbHolder::SetPlotTime(double ms)
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows)
        window->SetPlotTime(ms);
}

void CRecordDbHolder::SetTriggerOffset(double ms)
{
    // Reading is enough here: the offset is guarded by each window's live lock, not by m_lock.
    QReadLocker read(&m_lock);
    for (auto& window : m_windows) {
        QMutexLocker live(&window->m_liveLock);
        window->m_triggerOffset = ms;
    }
}

void CRecordDbHolder::SetTriggerSettings(const ScopeTriggerSettings& settings)
{
    {
        QWriteLocker write(&m_lock);
        m_trigger = settings;
        m_triggerWindow = -1;
        for (int slot = 0; slot < kWindowCount; ++slot) {
            CDbDataRecord& window = *m_windows[static_cast<size_t>(slot)];
            window.SetTriggerSettings(settings);
            // m_triggerWindow holds a slot, not an id. With ids 5, 8, -1, -1 and settings for id 8
            // it becomes 1; for id 9 it stays -1 and the trigger slots ignore their signals.
            if (settings.windowId == window.m_windowId) m_triggerWindow = slot;
        }
    }
    emit FireTriggerStatus(TriggerNotArmed);
}

void CRecordDbHolder::SetRecording(bool on)
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows)
        window->m_recording = on;
}

void CRecordDbHolder::ResetCaptures()
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows)
        window->Reset();
}

// Lowers the flag only; the frozen samples stay in the display buffers.
void CRecordDbHolder::ClearCaptureReady()
{
    QWriteLocker write(&m_lock);
    for (auto& window : m_windows) {
        QMutexLocker display(&window->m_displayLock);
        window->m_displayReady = false;
    }
}

void CRecordDbHolder::Snapshot(int windowId, ChannelBufferList& out)
{
    CDbDataRecord* window = FindWindow(windowId);
    if (window == nullptr) {
        // Emptied so that the caller doesn't go on plotting samples from an earlier call.
        out.clear();
        return;
    }
    window->Snapshot(out);
}

void CRecordDbHolder::LockForWrite()
{
    m_lock.lockForWrite();
}

void CRecordDbHolder::Unlock()
{
    m_lock.unlock();
}

// Runs inside the sending window's call, where m_lock may already be held, so it must not lock it
// again.
void CRecordDbHolder::OnTriggerStatus(int windowId, int mode, int state)
{
    if (m_triggerWindow < 0 || windowId != m_trigger.windowId) return;
    // The other windows follow the trigger window, so that every snapshot agrees.
    for (auto& window : m_windows) {
        // The sender is left out: CheckTrigger runs under its live lock, and a QMutex locked twice
        // by one thread hangs.
        if (window->m_windowId == windowId) continue;
        QMutexLocker live(&window->m_liveLock);
        window->m_trigger.mode = mode;
        window->m_triggerState = state;
    }
    emit FireTriggerStatus(state);
}

void CRecordDbHolder::OnTriggerPlotDone(int windowId)
{
    if (m_triggerWindow < 0 || windowId != m_trigger.windowId) return;
    m_plotDone = true;
}

// The sender's id is ignored because all windows freeze together, which keeps their spans on the
// same moment. When ready is false only the flag drops and the live data goes on.
void CRecordDbHolder::OnBufferData(int /*windowId*/, bool ready)
{
    for (auto& window : m_windows) {
        {
            QMutexLocker display(&window->m_displayLock);
            if (ready) window->FreezeSpan();
            window->m_displayReady = ready;
        }
        // Reset must follow FreezeSpan, since it clears the live samples that the display buffers
        // copy.
        if (ready) window->Reset();
    }
}
