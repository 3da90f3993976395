#pragma once
// The newest samples of one data-record field, for the Scope: a bounded buffer with time
// stamps, a central-difference derivative and an optional smoothing filter.
//
// A buffer has no lock of its own: every user holds its own channel lock around every call.

#include "data/records/DataRecordField.h"
#include "data/records/RecordSample.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class RecordChannelBuffer
{
public:
    RecordChannelBuffer() = default;
    RecordChannelBuffer(const RecordChannelBuffer&) = delete;
    RecordChannelBuffer& operator=(const RecordChannelBuffer&) = delete;

    // New zeroed storage for capacity samples, with id, name and field; nothing when capacity
    // is not positive. When the storage cannot be had, the buffer is left without storage.
    void Init(int id, const QString& name, int capacity, const DataRecordField& field);
    // Adds the field's raw value of record at time; period is the record period in samples.
    void Append(int time, const QByteArray& record, double period);
    // New storage that keeps the newest samples, for this buffer's own id and name only.
    void Resize(int id, const QString& name, int capacity);
    // Zeroes the samples and keeps the storage.
    void Clear();
    // Frees the storage; the field reads nothing afterwards. Id and name stay.
    void Release();
    // Adds delta to every time and drops the samples older than -window.
    void ShiftTime(int delta, int window);
    // Copies of up to n samples from start on; a negative start counts from the newest.
    QList<RecordSample> Samples(int start, int n) const;
    // Takes a new field layout for this buffer's own id and name; the user's scaling stays.
    void UpdateField(int id, const QString& name, const DataRecordField& newField);
    // Sets the scaling code; code 0 also sets the signedness.
    void SetScaling(int code, int signedness);
    // Sets the linear scaling; a zero gain is refused.
    void SetLinearScale(double gain, double offset);
    void SetFilterEnabled(bool on);
    void SetUseDerivative(bool on);

    bool HasStorage() const { return samples != nullptr; }

    int id = -1;
    QString name;
    DataRecordField field;
    bool filterEnabled = false;
    bool useDerivative = false;
    bool filterPrimed = false;
    double filteredValue = 0.0;
    std::unique_ptr<RecordSample[]> samples;  // capacity samples, oldest first
    int count = 0;
    int capacity = 0;

private:
    void DropStorage();
};

// Copies the samples, count and filter state of from into to (to's id, name, field and
// derivative setting stay); to grows when it belongs to the same channel. Nothing when to is null.
void CopyChannelBuffer(const RecordChannelBuffer& from, RecordChannelBuffer* to);

// The data-record period to request for a wanted interval in milliseconds at sampleTime
// microseconds per sample: rounded up, made even, at least minimum (when positive).
int ComputeDrPeriod(double interval, double sampleTime, int minimum);
