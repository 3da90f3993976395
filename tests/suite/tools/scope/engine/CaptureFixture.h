#pragma once
// A capture engine with one window fed by hand-made records: a 16-bit counter at byte 0 and a
// signed 32-bit value at byte 2, one operand "VALUE" (plot id 1) and optionally "TIME".
#include "tools/scope/engine/CRecordDbHolder.h"
#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

namespace capturetest {

constexpr int kWindowId = 7;
constexpr TervoId kDevice = 3;
constexpr int kValuePlotId = 1;
const QString kConnection = QStringLiteral("eth:tcp:127.0.0.1:23");
const QString kValue = QStringLiteral("VALUE");

inline DataRecordField CounterField()
{
    return DataRecordField(QStringLiteral("Sample"), 3, 2, 2, 0, 0, 0, 0, 1.0, 0.0);
}

inline DataRecordField ValueField()
{
    return DataRecordField(QStringLiteral("Value"), 4, 1, 4, 2, 0, 0, 0, 1.0, 0.0);
}

inline QByteArray MakeRecord(quint16 counter, qint32 value)
{
    QByteArray record(6, '\0');
    qToLittleEndian<quint16>(counter, record.data());
    qToLittleEndian<qint32>(value, record.data() + 2);
    return record;
}

class CaptureFixture : public ::testing::Test
{
protected:
    // Plot time and time base first, so the operand's buffers get the matching room.
    void Open(double plotTime = 2000.0, double tm = 1000.0, int windowId = kWindowId,
              TervoId device = kDevice)
    {
        holder.SetPlotTime(plotTime);
        ASSERT_TRUE(holder.AssignWindow(windowId, kConnection, kValue, kValuePlotId,
                                        QStringLiteral("MAP_T"), ValueField()));
        holder.SetTimeBase(windowId, tm);
        holder.SetPlotTime(plotTime);
        holder.SetDeviceId(windowId, static_cast<qint16>(device));
        holder.SetCounterField(windowId, CounterField());
        holder.SetRecording(true);
    }

    // One record per sample: the counter follows the index.
    void Feed(qint32 value, TervoId device = kDevice)
    {
        holder.DispatchDataRecord(device, MakeRecord(counter, value));
        ++counter;
    }

    void FeedCounter(quint16 at, qint32 value = 0)
    {
        holder.DispatchDataRecord(kDevice, MakeRecord(at, value));
        counter = static_cast<quint16>(at + 1);
    }

    void Trigger(int mode, int edge, double level, double offsetMs, int windowId = kWindowId)
    {
        holder.SetTriggerOffset(offsetMs);
        ScopeTriggerSettings settings;
        settings.mode = mode;
        settings.windowId = windowId;
        settings.plotId = kValuePlotId;
        settings.operand = kValue;
        settings.edge = edge;
        settings.level = level;
        holder.SetTriggerSettings(settings);
    }

    ChannelBufferList Snap(int windowId = kWindowId)
    {
        ChannelBufferList list;
        holder.LockForWrite();
        holder.Snapshot(windowId, list);
        holder.Unlock();
        return list;
    }

    const CDbDataRecord& Win(int slot = 0) const { return holder.Window(slot); }

    CRecordDbHolder holder;
    quint16 counter = 100;
};

// The times of a buffer's samples, oldest first.
inline std::vector<int> Times(const RecordChannelBuffer& buffer)
{
    std::vector<int> times;
    for (int k = 0; k < buffer.count; ++k)
        times.push_back(buffer.samples[k].time);
    return times;
}

// The time of the first sample holding value, -1 when none does.
inline int TimeOfValue(const RecordChannelBuffer& buffer, qint64 value)
{
    for (int k = 0; k < buffer.count; ++k) {
        if (buffer.samples[k].value == value) return buffer.samples[k].time;
    }
    return -1;
}

}  // namespace capturetest
