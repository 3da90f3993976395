// Channel buffers: derivative, filter, bounds, time shifts, resizing, copying, the record
// period, and the faults: equal time stamps and storage that cannot be had.

#include "data/records/RecordChannelBuffer.h"
#include "data/records/RecordFieldDescriptor.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Records of one little-endian long at offset 0.
QByteArray Record(qint32 value)
{
    // Converting to unsigned before the shift keeps negative values well defined. Record(10000) is
    // 0x2710 and gives the bytes 10 27 00 00.
    QByteArray bytes(4, '\0');
    for (int index = 0; index < 4; ++index)
        bytes[index] = static_cast<char>((static_cast<quint32>(value) >> (8 * index)) & 0xFF);
    return bytes;
}

// Signed, without code or scaling, so a stored sample value equals the number given to Record().
DataRecordField LongField()
{
    return DataRecordField(QStringLiteral("value"), DataLong, SignednessSigned, 4, 0, 0, 0, 0, 0.0,
                           0.0);
}

class RecordChannelBufferTest : public ::testing::Test
{
protected:
    // Sample i has time i * 100 and value i, so a list of values shows directly which samples
    // survived. The id matters to Resize and CopyChannelBuffer, which treat a matching channel
    // differently.
    void Fill(RecordChannelBuffer& target, int capacity, int samples, int id = 1)
    {
        target.Init(id, QStringLiteral("ch"), capacity, LongField());
        for (int index = 0; index < samples; ++index)
            target.Append(index * 100, Record(index), 1.0);
    }
    static QList<qint64> Values(const QList<RecordSample>& samples)
    {
        QList<qint64> values;
        for (const RecordSample& sample : samples)
            values.append(sample.value);
        return values;
    }
    static QList<qint64> Values(const RecordChannelBuffer& from)
    {
        return Values(from.Samples(0, from.count));
    }

    RecordChannelBuffer buffer;
};

TEST_F(RecordChannelBufferTest, DerivativeIsTheCentralDifferenceOfTheNeighbours)
{
    buffer.Init(1, QStringLiteral("ch"), 10, LongField());
    const std::pair<int, int> samples[] = {{0, 0}, {1024, 10000}, {2048, 30000}, {3072, 60000}};
    for (const auto& [time, value] : samples)
        buffer.Append(time, Record(value), 1.0);
    ASSERT_EQ(buffer.count, 4);
    EXPECT_EQ(buffer.samples[0].derivative, 0.0);
    EXPECT_EQ(buffer.samples[1].derivative, 0.0);
    // Sample 2 gets its derivative when sample 3 arrives: (60000 - 10000) / (3072 - 1024) is 50000
    // / 2048, whose whole part 24 is then multiplied by 1024 * 1000. The newest sample has no
    // later neighbour and stays 0. Sample 1 stays 0 as well, although it has two neighbours.
    EXPECT_EQ(buffer.samples[2].derivative, 24.0 * 1024 * 1000);
    EXPECT_EQ(buffer.samples[3].derivative, 0.0);
    EXPECT_EQ(buffer.samples[3].value, 60000);
}

TEST_F(RecordChannelBufferTest, EqualTimeStampsGiveDerivativeZeroInsteadOfDividingByZero)
{
    buffer.Init(1, QStringLiteral("ch"), 10, LongField());
    for (const int value : {5, 10, 20})
        buffer.Append(700, Record(value), 1.0);
    // The fourth sample is needed, because only then is a derivative worked out for sample 2. Its
    // neighbours are both at 700, so the time difference would be a divisor of 0.
    buffer.Append(700, Record(40), 2.0);
    EXPECT_EQ(buffer.count, 4);
    EXPECT_EQ(buffer.samples[2].derivative, 0.0);
}

TEST_F(RecordChannelBufferTest, FilterSmoothsFromItsFirstSample)
{
    buffer.Init(1, QStringLiteral("ch"), 10, LongField());
    buffer.SetFilterEnabled(true);
    buffer.Append(0, Record(100), 1.0);
    // The first value primes the filter and passes unchanged; starting from 0 would give a false
    // ramp. The next step moves a tenth of the way: 100 + 0.1 * (200 - 100) = 110.
    EXPECT_DOUBLE_EQ(buffer.filteredValue, 100.0);
    buffer.Append(1, Record(200), 1.0);
    EXPECT_DOUBLE_EQ(buffer.filteredValue, 110.0);
    buffer.SetFilterEnabled(false);
    // Switching off forgets the state, so the filter primes itself afresh when it is switched on
    // again.
    EXPECT_FALSE(buffer.filterPrimed);
    EXPECT_EQ(buffer.filteredValue, 0.0);
}

TEST_F(RecordChannelBufferTest, AFullBufferDropsTheOldest)
{
    Fill(buffer, 3, 5);
    EXPECT_EQ(buffer.count, 3);
    EXPECT_EQ(Values(buffer), (QList<qint64>{2, 3, 4}));
}

TEST_F(RecordChannelBufferTest, ShiftTimeDropsWhatFallsOutOfTheWindow)
{
    buffer.Init(1, QStringLiteral("ch"), 10, LongField());
    for (const int time : {0, 400, 900, 1600})
        buffer.Append(time, Record(time), 1.0);
    // The times become -1000, -600, -100 and 600. The window of 500 reaches back to -500, so the
    // first two are dropped. It has no upper bound, as the sample at 600 stays. Only times move;
    // the values remain as recorded.
    buffer.ShiftTime(-1000, 500);
    ASSERT_EQ(buffer.count, 2);
    EXPECT_EQ(buffer.samples[0].time, -100);
    EXPECT_EQ(buffer.samples[1].time, 600);
    EXPECT_EQ(buffer.samples[1].value, 1600);
}

TEST_F(RecordChannelBufferTest, ShiftTimeBeyondTheIntRangeNeitherWrapsNorCrashes)
{
    buffer.Init(1, QStringLiteral("ch"), 10, LongField());
    buffer.Append(std::numeric_limits<int>::max() - 5, Record(1), 1.0);
    buffer.Append(std::numeric_limits<int>::min() + 5, Record(2), 1.0);
    // Shifting the second time by -100 would pass the smallest int and wrap to a large positive
    // time, which would keep the sample in the window.
    buffer.ShiftTime(-100, 50);
    ASSERT_EQ(buffer.count, 1) << "the sample far below the window is dropped, not wrapped";
    EXPECT_EQ(buffer.samples[0].value, 1);
    // The remaining time is the largest int minus 105, so adding the largest int overflows. The
    // result stops at the limit.
    buffer.ShiftTime(std::numeric_limits<int>::max(), 50);
    EXPECT_EQ(buffer.samples[0].time, std::numeric_limits<int>::max());
}

TEST_F(RecordChannelBufferTest, SamplesCountANegativeStartFromTheNewest)
{
    Fill(buffer, 10, 5);
    // A start of -1 means the block ends with the newest sample, and -2 ends it one earlier. Too
    // far back is clamped to the oldest sample, and a count beyond the end is cut short.
    EXPECT_EQ(Values(buffer.Samples(-1, 2)), (QList<qint64>{3, 4}));
    EXPECT_EQ(Values(buffer.Samples(-2, 2)), (QList<qint64>{2, 3}));
    EXPECT_EQ(Values(buffer.Samples(-10, 2)), (QList<qint64>{0, 1}));
    EXPECT_EQ(Values(buffer.Samples(3, 10)), (QList<qint64>{3, 4}));
    EXPECT_TRUE(buffer.Samples(5, 1).isEmpty());
    EXPECT_TRUE(buffer.Samples(0, 0).isEmpty());
}

TEST_F(RecordChannelBufferTest, ResizeKeepsTheNewestSamplesOfItsOwnChannel)
{
    Fill(buffer, 10, 8);
    buffer.Resize(2, QStringLiteral("ch"), 5);
    EXPECT_EQ(buffer.capacity, 10) << "another channel's resize changes nothing";
    buffer.Resize(1, QStringLiteral("ch"), 5);
    EXPECT_EQ(buffer.capacity, 5);
    // Eight samples into five places: 0, 1 and 2 are dropped from the old end.
    EXPECT_EQ(Values(buffer), (QList<qint64>{3, 4, 5, 6, 7}));

    RecordChannelBuffer growing;
    Fill(growing, 10, 8);
    growing.Resize(1, QStringLiteral("ch"), 20);
    EXPECT_EQ(growing.capacity, 20);
    EXPECT_EQ(Values(growing), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RecordChannelBufferTest, StorageThatCannotBeHadLeavesAnEmptyBuffer)
{
    // Far more than a machine holds: the buffer is left without storage, nothing is thrown.
    const int huge = std::numeric_limits<int>::max();
    buffer.Init(1, QStringLiteral("ch"), huge, LongField());
    EXPECT_FALSE(buffer.HasStorage());
    // The capacity falls back to 0 together with the storage, so the Append below has no place to
    // write and leaves the count alone.
    EXPECT_EQ(buffer.capacity, 0);
    buffer.SetFilterEnabled(true);
    buffer.Append(0, Record(7), 1.0);
    EXPECT_EQ(buffer.count, 0);
    EXPECT_DOUBLE_EQ(buffer.filteredValue, 7.0) << "the filter still runs";

    Fill(buffer, 4, 3);
    // A resize that cannot get its storage does not fall back to the old one: the three samples
    // are lost and the buffer is empty.
    buffer.Resize(1, QStringLiteral("ch"), huge);
    EXPECT_FALSE(buffer.HasStorage());
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.capacity, 0);
}

TEST_F(RecordChannelBufferTest, InitClearAndReleaseKeepTheirSettings)
{
    Fill(buffer, 4, 3);
    buffer.Init(1, QStringLiteral("ch"), 0, DataRecordField());
    EXPECT_EQ(buffer.count, 3) << "a capacity of 0 changes nothing";
    // Clear drops the samples and keeps the storage. Release gives up the storage and the field as
    // well, but keeps the id.
    buffer.Clear();
    EXPECT_EQ(buffer.count, 0);
    EXPECT_EQ(buffer.capacity, 4);
    buffer.Release();
    EXPECT_FALSE(buffer.HasStorage());
    EXPECT_EQ(buffer.field.dataType, DataNone);
    EXPECT_EQ(buffer.id, 1);
    // Both calls must do nothing on a buffer without storage.
    buffer.ShiftTime(10, 10);
    buffer.Clear();
    EXPECT_EQ(buffer.count, 0);
}

TEST_F(RecordChannelBufferTest, FieldUpdatesKeepTheUsersScaling)
{
    buffer.Init(1, QStringLiteral("ch"), 4, LongField());
    buffer.SetScaling(128, 0);
    buffer.SetLinearScale(2.0, 1.0);
    // The zero gain refuses the whole call, so the offset 5 is not taken either. A gain of 0 could
    // not be inverted by Unscale.
    buffer.SetLinearScale(0.0, 5.0);
    EXPECT_EQ(buffer.field.gain, 2.0) << "a zero gain is refused";
    EXPECT_EQ(buffer.field.linearOffset, 1.0);
    // Set to a value other than 0 so that the reset by UpdateField becomes visible.
    buffer.field.lastValue = 9;
    // The new field brings its own code 4 and gain 9, which must lose against the 128 and 2 set
    // before. Its position and torque flag are taken over, and the last value is reset because it
    // belonged to other bytes.
    buffer.UpdateField(
        1, QStringLiteral("ch"),
        DataRecordField(QStringLiteral("AxisTorque"), DataWord, 1, 2, 6, 0, 0x8, 4, 9.0, 9.0));
    EXPECT_EQ(buffer.field.offset, 6);
    EXPECT_TRUE(buffer.field.torque);
    EXPECT_EQ(buffer.field.scalingCode, 128);
    EXPECT_EQ(buffer.field.gain, 2.0);
    EXPECT_EQ(buffer.field.lastValue, 0);
    // The id matches but the name does not, and that is enough to ignore the update.
    buffer.UpdateField(1, QStringLiteral("other"), DataRecordField());
    EXPECT_EQ(buffer.field.offset, 6);
    buffer.SetScaling(0, 2);
    EXPECT_EQ(buffer.field.signedness, 2);
}

TEST_F(RecordChannelBufferTest, CopyGrowsItsOwnChannelAndFitsAnother)
{
    RecordChannelBuffer from;
    Fill(from, 6, 6);
    from.SetFilterEnabled(true);
    // The seventh sample pushes out value 0, leaving 1 to 6, and primes the filter that was just
    // switched on.
    from.Append(600, Record(6), 1.0);

    RecordChannelBuffer same;
    Fill(same, 2, 0);
    CopyChannelBuffer(from, &same);
    // Same id and name, so the target of 2 grows to the source's 6 and takes the filter state
    // along.
    EXPECT_EQ(same.capacity, 6);
    EXPECT_EQ(Values(same), (QList<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(same.filterPrimed);

    RecordChannelBuffer other;
    Fill(other, 3, 0, 2);
    CopyChannelBuffer(from, &other);
    EXPECT_EQ(other.capacity, 3);
    // Another channel keeps its smaller capacity and gets the oldest three samples, not the newest
    // three as Resize would keep.
    EXPECT_EQ(Values(other), (QList<qint64>{1, 2, 3}));

    RecordChannelBuffer bigger;
    Fill(bigger, 8, 1, 3);
    CopyChannelBuffer(from, &bigger);
    // A larger target shrinks to the source's capacity, and its own sample is replaced.
    EXPECT_EQ(bigger.capacity, 6);
    EXPECT_EQ(bigger.count, 6);

    // A target that was never given storage stays empty, and a null target is ignored.
    RecordChannelBuffer empty;
    CopyChannelBuffer(from, &empty);
    EXPECT_EQ(empty.count, 0);
    CopyChannelBuffer(from, nullptr);
}

TEST(ComputeDrPeriodTest, RoundsUpMakesEvenAndRespectsTheMinimum)
{
    struct Case {
        double interval;
        double sampleTime;
        int minimum;
        int expected;
    };
    // The interval in ms becomes a number of samples, is rounded up, then made even: 2.5 becomes 3
    // and then 4, and 10 ms at 500 us is 20. A minimum of 8 lifts the 2 from an interval of 1. A
    // sample time of 0 ends at the cap 1 << 30 instead of dividing by zero. With a minimum of 0 a
    // negative interval is not lifted, so -2.5 gives -2.
    const Case cases[] = {{2, 1000, 0, 2},    {3, 1000, 0, 4},    {2.5, 1000, 0, 4},
                          {1, 1000, 8, 8},    {10, 500, 0, 20},   {0, 1000, 0, 0},
                          {1, 0, 5, 1 << 30}, {-2.5, 1000, 0, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeDrPeriod(c.interval, c.sampleTime, c.minimum), c.expected)
            << c.interval << " ms at " << c.sampleTime << " us, minimum " << c.minimum;
}

}  // namespace
