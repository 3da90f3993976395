#include "data/records/RecordChannelBuffer.h"

#include "data/records/RecordFieldDescriptor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// The derivative is per second at 1024 samples of the controller's clock.
constexpr double kDerivativeScale = 1024.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kFilterNewWeight = 0.1;
constexpr double kFilterOldWeight = 0.9;
// Hours of records at the fastest rate; a few hundred megabytes.
constexpr int kMaxChannelSamples = 1 << 24;
// Far above any period a controller accepts, and still even.
constexpr int kLargestPeriod = 1 << 30;

// Zeroed storage, or nothing when the memory cannot be had. A capacity beyond the largest
// sensible one counts as such: with memory overcommitted, a huge allocation would not fail
// here but kill the suite later, when its pages are touched.
std::unique_ptr<RecordSample[]> AllocateSamples(int capacity)
{
    if (capacity > kMaxChannelSamples) return nullptr;
    return std::unique_ptr<RecordSample[]>(new (std::nothrow) RecordSample[capacity]());
}

}  // namespace

void RecordChannelBuffer::DropStorage()
{
    samples.reset();
    count = 0;
    capacity = 0;
}

void RecordChannelBuffer::Init(int newId, const QString& newName, int newCapacity,
                               const DataRecordField& newField)
{
    if (newCapacity <= 0) return;
    DropStorage();
    samples = AllocateSamples(newCapacity);
    id = newId;
    name = newName;
    field = newField;
    if (samples) capacity = newCapacity;
}

void RecordChannelBuffer::Append(int time, const QByteArray& record, double period)
{
    const qint64 value = field.ReadRaw(record);
    if (samples && count > 2) {
        const RecordSample& before = samples[count - 2];
        RecordSample& last = samples[count - 1];
        const qint64 timeSpan = static_cast<qint64>(time) - before.time;
        // Equal time stamps have no slope: keep 0 rather than divide by zero.
        if (timeSpan != 0) {
            const qint64 quotient = (value - before.value) / timeSpan;
            last.derivative = static_cast<double>(quotient) * kDerivativeScale *
                              (kMillisecondsPerSecond / period);
        } else {
            last.derivative = 0.0;
        }
    }
    if (filterEnabled) {
        if (!filterPrimed) {
            filteredValue = static_cast<double>(value);
            filterPrimed = true;
        } else {
            filteredValue =
                static_cast<double>(value) * kFilterNewWeight + filteredValue * kFilterOldWeight;
        }
    }
    if (!samples || capacity <= 0) return;
    const RecordSample sample{time, value, 0.0};
    if (count < capacity) {
        samples[count++] = sample;
        return;
    }
    std::move(samples.get() + 1, samples.get() + capacity, samples.get());
    samples[capacity - 1] = sample;
}

void RecordChannelBuffer::Resize(int forId, const QString& forName, int newCapacity)
{
    if (forId != id || forName != name || newCapacity <= 0) return;
    std::unique_ptr<RecordSample[]> resized = AllocateSamples(newCapacity);
    if (!resized) {
        DropStorage();
        return;
    }
    const int kept = std::min(count, newCapacity);
    if (samples) std::copy(samples.get() + count - kept, samples.get() + count, resized.get());
    samples = std::move(resized);
    count = kept;
    capacity = newCapacity;
}

void RecordChannelBuffer::Clear()
{
    if (!samples || capacity <= 0) return;
    std::fill(samples.get(), samples.get() + capacity, RecordSample());
    count = 0;
}

void RecordChannelBuffer::Release()
{
    DropStorage();
    field.dataType = DataNone;
}

void RecordChannelBuffer::ShiftTime(int delta, int window)
{
    int kept = 0;
    for (int index = 0; index < count; ++index) {
        RecordSample sample = samples[index];
        // Summed wide: a time pushed past the int range must not wrap around into the window.
        const qint64 shifted = qint64(sample.time) + delta;
        if (static_cast<double>(shifted) < -static_cast<double>(window)) continue;
        sample.time =
            static_cast<qint32>(std::min<qint64>(shifted, std::numeric_limits<qint32>::max()));
        samples[kept++] = sample;
    }
    count = kept;
}

QList<RecordSample> RecordChannelBuffer::Samples(int start, int n) const
{
    QList<RecordSample> result;
    if (start >= count || n <= 0) return result;
    if (start < 0) start = std::max(0, start + count - 1);
    for (int index = start; index < count && result.size() < n; ++index)
        result.append(samples[index]);
    return result;
}

void RecordChannelBuffer::UpdateField(int forId, const QString& forName,
                                      const DataRecordField& newField)
{
    if (forId != id || forName != name) return;
    field.name = newField.name;
    field.dataType = newField.dataType;
    field.signedness = newField.signedness;
    field.offset = newField.offset;
    field.bit = newField.bit;
    field.length = newField.length;
    field.option = newField.option;
    field.torque = newField.torque;
    field.lastValue = 0;
    field.lastSmall = 0;
}

void RecordChannelBuffer::SetScaling(int code, int signedness)
{
    field.scalingCode = code;
    if (code == ScalingNone) field.signedness = signedness;
}

void RecordChannelBuffer::SetLinearScale(double gain, double offset)
{
    if (gain == 0.0) return;
    field.gain = gain;
    field.linearOffset = offset;
}

void RecordChannelBuffer::SetFilterEnabled(bool on)
{
    filterEnabled = on;
    if (!on) {
        filterPrimed = false;
        filteredValue = 0.0;
    }
}

void RecordChannelBuffer::SetUseDerivative(bool on)
{
    useDerivative = on;
}

void CopyChannelBuffer(const RecordChannelBuffer& from, RecordChannelBuffer* to)
{
    if (to == nullptr) return;
    if (to->capacity < from.capacity) to->Resize(from.id, from.name, from.capacity);
    if (!to->HasStorage()) return;
    const int available = std::min(from.count, from.capacity);
    const int copied = std::min(available, to->capacity);
    if (copied > 0) std::copy(from.samples.get(), from.samples.get() + copied, to->samples.get());
    // The storage was sized by the last Init or Resize; a capacity beyond it would overrun.
    if (to->capacity >= from.capacity) to->capacity = from.capacity;
    to->count = copied;
    to->filterEnabled = from.filterEnabled;
    to->filterPrimed = from.filterPrimed;
    to->filteredValue = from.filteredValue;
}

int ComputeDrPeriod(double interval, double sampleTime, int minimum)
{
    const double samplesPerInterval = interval * kMillisecondsPerSecond / sampleTime;
    // A sample time of 0 or a nonsense interval must not turn into an undefined conversion.
    if (std::isnan(samplesPerInterval)) return std::max(minimum, 0);
    const double rounded =
        std::ceil(std::clamp(samplesPerInterval, double(-kLargestPeriod), double(kLargestPeriod)));
    int period = static_cast<int>(rounded);
    if (period > 0 && period % 2 == 1) ++period;
    if (minimum > 0 && period < minimum) period = minimum;
    return period;
}
