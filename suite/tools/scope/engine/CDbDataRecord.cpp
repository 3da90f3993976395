/*
 * Turns the data records of one connection into indexed samples per plotted channel and runs the
 * trigger on them. AddDataRecord derives a running index from the record's counter, appends to the
 * live buffers and, in the window that owns the trigger, moves between not armed, armed and
 * triggered. A completed span is announced by a signal, FreezeSpan copies live samples into the
 * display buffers, and Snapshot hands out either those or the live ones. No method here holds the
 * live and the display lock together, and signals are emitted with neither held, so a directly
 * connected slot can call back in.
 */
#include "tools/scope/engine/CDbDataRecord.h"

#include "client/records/ConnectionAddress.h"
#include "data/records/DataRecordMap.h"
#include "data/records/RecordFieldDescriptor.h"
#include <QMutexLocker>

namespace {

// The data-record map, found in the data folder.
const QString kMapFileName = QStringLiteral("map.xml");
// The scope text of the record's sample counter.
const QString kCounterScopeText = QStringLiteral("TIME");

// A field that decodes what the descriptor describes and keeps the user's settings of the old
// one: signedness, linear gain and offset, and the scaling code where the new layout allows it.
DataRecordField FieldFromDescriptor(const RecordFieldDescriptor& descriptor,
                                    const DataRecordField& old)
{
    // The option bits of the new layout act as a mask for the old scaling code. Code 4 survives an
    // option of 6 (4 & 6 = 4) but falls back to 0 with an option of 3 (4 & 3 = 0).
    const int scaling = (descriptor.option & old.scalingCode) != 0 ? old.scalingCode : 0;
    return DataRecordField(descriptor.name, descriptor.dataType, old.signedness, descriptor.length,
                           descriptor.offset, descriptor.bit, descriptor.option, scaling, old.gain,
                           old.linearOffset);
}

}  // namespace

CDbDataRecord::CDbDataRecord(QObject* parent) : QObject(parent) {}

CDbDataRecord::~CDbDataRecord() = default;

// The arithmetic stays in double until the cast, which drops the fraction, so a part of a sample
// is not counted. m_tm must not be zero; SetTimeBase refuses such values.
int CDbDataRecord::MsToSamples(double ms) const
{
    return static_cast<int>(ms / m_tm * kSamplesPerTm);
}

// The margin factor is applied to the plot time before the conversion, so the capacity grows with
// the plot time and shrinks as the sample time gets longer.
int CDbDataRecord::ResizeCapacity() const
{
    return static_cast<int>(m_plotTime * kCapacityMargin / m_tm * kSamplesPerTm);
}

// A new buffer starts with about half the resize capacity: 3000 gives 1501. The added 1 keeps the
// capacity at one sample when the plot time is still 0. The next SetPlotTime or accepted
// SetTimeBase brings the buffer to the full size.
int CDbDataRecord::CreationCapacity() const
{
    return ResizeCapacity() / 2 + 1;
}

// Empties the live buffers but keeps them allocated, and leaves the display buffers and their
// ready flag alone, so a frozen span outlives the restart. The index of -1 tells NextIndex that
// the next record is the first one.
void CDbDataRecord::Reset()
{
    QMutexLocker live(&m_liveLock);
    for (auto& buffer : m_live)
        buffer->Clear();
    m_index = -1;
    m_endIndex = 0;
    m_lastCounter = 0;
    m_triggerState = TriggerNotArmed;
}

// Detaches the object from its window and controller without removing its channel buffers.
// Forgetting the map set makes ApplyDeviceInfo read the map again even if the same controller
// comes back.
void CDbDataRecord::Clear()
{
    m_windowId = -1;
    m_deviceId = -1;
    m_mapSet.clear();
    SetConnection(QString());
    m_controller = ControllerInfo();
    m_recording = false;
    m_trigger = ScopeTriggerSettings();
    QMutexLocker live(&m_liveLock);
    m_triggerState = TriggerNotArmed;
    m_counterField = DataRecordField();
}

// Turns the 16-bit counter into an index that keeps growing. Lost records stay visible as gaps: a
// step from 10 to 14 advances the index by 4. After a wrap from 65530 to 4 the difference is
// -65526, and a turn of 65536 makes it 10. A loss longer than one turn cannot be detected.
int CDbDataRecord::NextIndex(quint16 counter) const
{
    if (m_index == -1) return 0;
    if (counter > m_lastCounter) return m_index + (counter - m_lastCounter);
    // An equal counter counts as a full turn: the counter cannot tell the two apart.
    return m_index + (counter - m_lastCounter + kCounterTurn);
}

// The caller must hold m_liveLock. Samples, newest index and end index move by the same amount, so
// a triggered span still completes at the same sample after a shift.
void CDbDataRecord::ShiftLive(int delta, int span)
{
    for (auto& buffer : m_live)
        buffer->ShiftTime(delta, span);
    m_index += delta;
    m_endIndex += delta;
}

void CDbDataRecord::AddDataRecord(qint16 sender, const QByteArray& record)
{
    if (sender != m_deviceId || !m_recording) return;
    if (!m_connectionUsable) return;

    int span = 0;
    int pretrigger = 0;
    int newest = 0;
    {
        QMutexLocker live(&m_liveLock);
        span = Span();
        pretrigger = Pretrigger();
        // The counter field is read under the lock because ApplyDeviceInfo can replace it. The
        // cast limits the raw value to the 16 bits that NextIndex works with.
        const auto counter = static_cast<quint16>(m_counterField.ReadRaw(record));
        const int next = NextIndex(counter);
        m_previousIndex = m_index;
        m_index = next;
        m_lastCounter = counter;
        for (auto& buffer : m_live)
            buffer->Append(m_index, record, m_tm);
        ++m_recordsTaken;
        // Keeps the index from growing without bound during a long capture. With a span of 500 and
        // an index of 1000000 everything moves back by 999500, which puts the newest sample at
        // 500. The index is copied to newest only afterwards, so it compares correctly with the
        // shifted end index.
        if (m_index > kIndexShiftLimit) ShiftLive(-(m_index - span), span);
        newest = m_index;
    }
    // The other windows only record. Their data is frozen when the trigger window reports a
    // finished span.
    const bool isTriggerWindow = m_windowId == m_trigger.windowId && m_trigger.IsTriggerMode();
    if (!isTriggerWindow) return;
    RunTrigger(newest, pretrigger, span);
    CompleteSpanIfDue(newest);
}

void CDbDataRecord::RunTrigger(int newest, int pretrigger, int span)
{
    const int id = m_windowId;
    const int mode = m_trigger.mode;
    // Arming waits until enough samples exist to fill the part of the span ahead of the trigger.
    // The state is tested again right below, so the record that arms can also trigger.
    if (m_triggerState == TriggerNotArmed && newest >= pretrigger) {
        {
            QMutexLocker live(&m_liveLock);
            m_triggerState = TriggerArmed;
        }
        emit FireTriggerStatus(id, mode, TriggerArmed);
    }
    // Once triggered, further edges are ignored until CompleteSpanIfDue ends the span.
    if (m_triggerState != TriggerArmed) return;
    // CheckTrigger takes m_liveLock itself, so it is called before the block that locks it again.
    if (CheckTrigger()) {
        {
            QMutexLocker live(&m_liveLock);
            m_triggerState = TriggerTriggered;
            // A derivative belongs to the sample before the newest one.
            const RecordChannelBuffer* watched = FindLive(m_trigger.operand, m_trigger.plotId);
            const bool derivative = watched != nullptr && watched->useDerivative;
            const int triggerIndex = derivative ? m_previousIndex : newest;
            // The span starts pretrigger samples ahead of the trigger and its end index is
            // inclusive. With a trigger at 700, a pretrigger of 200 and a span of 1000 the end is
            // 1499, so samples 500 to 1499 are shown.
            m_endIndex = triggerIndex - pretrigger + span - 1;
        }
        emit FireTriggerStatus(id, mode, TriggerTriggered);
    } else if (newest > m_autoReleaseSamples) {
        // Armed for long without a trigger: the display goes back to live data.
        {
            QMutexLocker display(&m_displayLock);
            m_displayReady = false;
        }
        emit FireBufferData(id, false);
        emit FireTriggerStatus(id, mode, TriggerArmed);
    }
}

void CDbDataRecord::CompleteSpanIfDue(int newest)
{
    int endIndex = 0;
    {
        QMutexLocker live(&m_liveLock);
        endIndex = m_endIndex;
    }
    if (m_triggerState != TriggerTriggered || newest < endIndex) return;
    // Window and mode are copied before the first signal, so all signals of this span report the
    // same values even if a slot changes the trigger settings meanwhile.
    const int id = m_windowId;
    const int mode = m_trigger.mode;
    {
        QMutexLocker display(&m_displayLock);
        m_displayReady = true;
    }
    // The holder freezes the span of every window at once and resets them.
    emit FireBufferData(id, true);
    if (mode == TriggerModeSingle) emit FireTriggerPlotDone(id);
    {
        QMutexLocker live(&m_liveLock);
        m_triggerState = TriggerNotArmed;
    }
    emit FireTriggerStatus(id, mode, TriggerNotArmed);
}

// Looks for a crossing between two neighbouring samples, not for a value beyond the level. With a
// level of 10 a rising edge fires on 8 to 10 but not on 10 to 12, because the older sample must
// lie strictly below. A falling edge mirrors this: 12 to 10 fires. A missing channel or fewer than
// two samples means no trigger.
bool CDbDataRecord::CheckTrigger()
{
    QMutexLocker live(&m_liveLock);
    if (m_windowId != m_trigger.windowId) return false;
    const RecordChannelBuffer* watched = FindLive(m_trigger.operand, m_trigger.plotId);
    if (watched == nullptr) return false;
    const double level = m_trigger.level;
    if (watched->useDerivative) {
        // The newest sample has no derivative yet: compare the two before it.
        const QList<RecordSample> pair = watched->Samples(-2, 2);
        if (pair.size() < 2) return false;
        const double older = pair[0].derivative;
        const double newer = pair[1].derivative;
        if (m_trigger.edge == TriggerEdgeRising)
            return newer >= older && older < level && newer >= level;
        if (m_trigger.edge == TriggerEdgeFalling)
            return newer <= older && older > level && newer <= level;
        return false;
    }
    const QList<RecordSample> pair = watched->Samples(-1, 2);
    if (pair.size() < 2) return false;
    const qint64 older = pair[0].value;
    const qint64 newer = pair[1].value;
    const auto olderValue = static_cast<double>(older);
    const auto newerValue = static_cast<double>(newer);
    if (m_trigger.edge == TriggerEdgeRising)
        return newer >= older && olderValue < level && newerValue >= level;
    if (m_trigger.edge == TriggerEdgeFalling)
        return newer <= older && olderValue > level && newerValue <= level;
    return false;
}

void CDbDataRecord::FreezeSpan()
{
    QMutexLocker live(&m_liveLock);
    const int span = Span();
    // Puts the newest sample at index span whatever the index was, so the frozen data of different
    // windows lines up. The shift can go either way: with a span of 1000 an index of 1499 moves
    // back by 499, and an index of 300 moves forward by 700.
    ShiftLive(span - m_index, span);
    for (const auto& source : m_live) {
        for (auto& target : m_display) {
            if (target->name == source->name) CopyChannelBuffer(*source, target.get());
        }
    }
}

void CDbDataRecord::AppendCopy(const RecordChannelBuffer& source, ChannelBufferList& spare,
                               ChannelBufferList& out)
{
    // Storage of an earlier copy of the same channel and size is reused as it is.
    for (auto it = spare.begin(); it != spare.end(); ++it) {
        RecordChannelBuffer& candidate = **it;
        if (candidate.HasStorage() && candidate.id == source.id && candidate.name == source.name &&
            candidate.capacity == source.capacity) {
            // The match above does not compare fields, so the copy's field may be out of date and
            // is taken over again.
            candidate.field = source.field;
            candidate.useDerivative = false;
            CopyChannelBuffer(source, &candidate);
            out.push_back(std::move(*it));
            // Erasing invalidates the iterator, which is harmless only because the function
            // returns at once. It also keeps a buffer from being used for two channels.
            spare.erase(it);
            return;
        }
    }
    auto copy = std::make_unique<RecordChannelBuffer>();
    copy->Init(source.id, source.name, source.capacity, source.field);
    CopyChannelBuffer(source, copy.get());
    out.push_back(std::move(copy));
}

// The list passed in is input as well as output: the buffers of the previous snapshot become the
// storage for this one, and those that find no use are freed on return. Passing the same list each
// time therefore saves allocations.
void CDbDataRecord::Snapshot(ChannelBufferList& out)
{
    ChannelBufferList spare;
    spare.swap(out);
    if (m_trigger.IsTriggerMode()) {
        bool ready = false;
        {
            QMutexLocker display(&m_displayLock);
            ready = m_displayReady;
            for (const auto& buffer : m_display)
                AppendCopy(*buffer, spare, out);
        }
        if (ready) return;
        // No completed span: the display copies give way to live data (and are kept only
        // as storage for the copies below).
        for (auto& copy : out)
            spare.push_back(std::move(copy));
        out.clear();
    }
    const int span = Span();
    QMutexLocker live(&m_liveLock);
    const int shift = m_index - span;
    // Once more than a span is recorded, the newest sample is held at index span: an index of 1300
    // with a span of 1000 moves back by 300. An index of 400 stays, so a fresh capture fills up
    // from its start.
    if (shift > 0) ShiftLive(-shift, span);
    for (const auto& buffer : m_live)
        AppendCopy(*buffer, spare, out);
}

// Live and display buffers get the same capacity, one set after the other, each under its own
// lock. Ids and names are passed back unchanged.
void CDbDataRecord::ResizeBuffers(int capacity)
{
    {
        QMutexLocker live(&m_liveLock);
        for (auto& buffer : m_live)
            buffer->Resize(buffer->id, buffer->name, capacity);
    }
    QMutexLocker display(&m_displayLock);
    for (auto& buffer : m_display)
        buffer->Resize(buffer->id, buffer->name, capacity);
}

void CDbDataRecord::SetConnection(const QString& connection)
{
    m_connection = connection;
    // Only a connection string of a known family compares equal to itself.
    m_connectionUsable = IsSameConnection(connection, connection);
}

void CDbDataRecord::SetPlotTime(double ms)
{
    m_plotTime = ms;
    ResizeBuffers(ResizeCapacity());
}

void CDbDataRecord::SetTimeBase(double newTm)
{
    // A sample time of zero or less would make every sample count infinite.
    if (!(newTm > 0.0)) return;
    // Must precede the resize, since ResizeCapacity divides by m_tm.
    m_tm = newTm;
    ResizeBuffers(ResizeCapacity());
    m_autoReleaseSamples = kAutoReleaseMs / m_tm * kSamplesPerTm;
}

void CDbDataRecord::SetTriggerSettings(const ScopeTriggerSettings& settings)
{
    // Every window restarts its capture whenever a trigger with a mode is set.
    if (settings.mode != TriggerModeNone) Reset();
    m_trigger = settings;
    {
        QMutexLocker live(&m_liveLock);
        m_triggerState = TriggerNotArmed;
    }
    emit FireTriggerStatus(m_windowId, settings.mode, TriggerNotArmed);
    QMutexLocker display(&m_displayLock);
    // A span frozen under the previous settings is no longer shown; Snapshot returns live data
    // until the new trigger completes one.
    m_displayReady = false;
}

void CDbDataRecord::ApplyDeviceInfo(const ControllerInfo& info)
{
    m_controller = info;
    // The map is read again only when the map set changes, so repeated calls for the same
    // controller cost little and leave the channel fields as they are.
    if (m_mapSet == info.mapSet) return;
    m_mapSet = info.mapSet;
    RecordFieldTable table;
    DataRecordMap map(kMapFileName);
    const QStringList keys = map.Read(m_mapSet, table, info, false);

    // Operands the new map lacks must read 0: another map's layout would decode them wrongly.
    {
        QMutexLocker live(&m_liveLock);
        // Only the data type is cleared. Signedness, gain, linear offset and scaling code stay in
        // the field, where FieldFromDescriptor picks them up if the new map has the operand.
        for (auto& buffer : m_live)
            buffer->field.dataType = DataNone;
    }
    {
        QMutexLocker display(&m_displayLock);
        for (auto& buffer : m_display)
            buffer->field.dataType = DataNone;
    }
    for (const QString& key : keys) {
        const auto found = table.find(key);
        if (found == table.end() || !found->second) continue;
        const RecordFieldDescriptor& descriptor = *found->second;
        if (descriptor.scope.isEmpty()) continue;
        {
            QMutexLocker live(&m_liveLock);
            if (descriptor.scope == kCounterScopeText)
                m_counterField = FieldFromDescriptor(descriptor, m_counterField);
            for (auto& buffer : m_live) {
                // Channels are matched by the descriptor's scope text, not by the map key. The
                // loop does not stop at the first match, because one operand can be plotted
                // several times under different ids.
                if (buffer->name == descriptor.scope)
                    buffer->field = FieldFromDescriptor(descriptor, buffer->field);
            }
        }
        QMutexLocker display(&m_displayLock);
        for (auto& buffer : m_display) {
            if (buffer->name == descriptor.scope)
                buffer->field = FieldFromDescriptor(descriptor, buffer->field);
        }
    }
    // Has to come after the loop, which works with references to the descriptors in the table.
    ClearFieldDescriptors(table);
}

// Creates the live and display buffers of a channel as a pair. Both are checked for storage before
// either is added, so on failure the lists are unchanged and the buffers built so far are freed.
bool CDbDataRecord::AllocateChannelBuffers(int plotId, const QString& operand,
                                           const DataRecordField& field)
{
    const int capacity = CreationCapacity();
    auto liveBuffer = std::make_unique<RecordChannelBuffer>();
    auto displayBuffer = std::make_unique<RecordChannelBuffer>();
    liveBuffer->Init(plotId, operand, capacity, field);
    displayBuffer->Init(plotId, operand, capacity, field);
    if (!liveBuffer->HasStorage() || !displayBuffer->HasStorage()) return false;
    {
        QMutexLocker live(&m_liveLock);
        m_live.push_back(std::move(liveBuffer));
    }
    QMutexLocker display(&m_displayLock);
    m_display.push_back(std::move(displayBuffer));
    return true;
}

// Takes no lock: the caller holds m_liveLock for as long as it uses the pointer, as the trigger
// code does. Operand and id must both match, and null means there is no such channel.
RecordChannelBuffer* CDbDataRecord::FindLive(const QString& operand, int plotId)
{
    for (auto& buffer : m_live) {
        if (buffer->name == operand && buffer->id == plotId) return buffer.get();
    }
    return nullptr;
}

// The counterpart for the display buffers. It does not lock either, so m_displayLock is left to
// the caller.
RecordChannelBuffer* CDbDataRecord::FindDisplay(const QString& operand, int plotId)
{
    for (auto& buffer : m_display) {
        if (buffer->name == operand && buffer->id == plotId) return buffer.get();
    }
    return nullptr;
}
