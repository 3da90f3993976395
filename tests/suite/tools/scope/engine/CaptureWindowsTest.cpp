// Windows, operands, capacities, device information and the intake lock.
#include "suite/tools/scope/engine/CaptureFixture.h"

#include <QDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <thread>

using namespace capturetest;

namespace {

// A window id takes one of four slots. Assigning to an id that already has a slot adds an operand
// to it, so a full holder still accepts the second operand of window 2 but refuses window 5.
TEST_F(CaptureFixture, FourConnectionsAtMostAndTheLastOperandFreesItsWindow)
{
    holder.SetPlotTime(2000.0);
    for (int id = 1; id <= 4; ++id)
        ASSERT_TRUE(holder.AssignWindow(id, kConnection, kValue, id, QString(), ValueField()));
    EXPECT_TRUE(
        holder.AssignWindow(2, kConnection, QStringLiteral("OTHER"), 9, QString(), ValueField()));
    EXPECT_FALSE(holder.AssignWindow(5, kConnection, kValue, 5, QString(), ValueField()));
    QList<int> ids;
    QStringList connections;
    QStringList mapSets;
    holder.ListWindows(ids, connections, mapSets);
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4}));
    // A refused assignment must leave no trace: the id is neither listed nor in use.
    EXPECT_FALSE(holder.IsWindowInUse(5));
    EXPECT_EQ(holder.ListChannels(2).size(), 2);

    // Window 2 still has OTHER after this, so its slot stays taken until the next removal.
    holder.RemoveOperand(2, kValue, 2);
    EXPECT_TRUE(holder.IsWindowInUse(2));
    holder.RemoveOperand(2, QStringLiteral("OTHER"), 9);
    EXPECT_FALSE(holder.IsWindowInUse(2));
    // Win takes a slot index, not a window id: windows 1 to 4 fill slots 0 to 3, so window 2 was
    // in slot 1.
    EXPECT_TRUE(Win(1).IsFree());
    EXPECT_TRUE(holder.AssignWindow(5, kConnection, kValue, 5, QString(), ValueField()));
    EXPECT_EQ(Win(1).WindowId(), 5);  // the freed slot is the first free one
    for (int id : {1, 3, 4, 5})
        holder.RemoveOperand(id, kValue, id);
    EXPECT_TRUE(holder.IsEmpty());
}

TEST_F(CaptureFixture, BufferRoomAtCreationIsHalvedAndAfterwardsFollowsPlotTimeAndTimeBase)
{
    holder.SetPlotTime(2000.0);
    ASSERT_TRUE(
        holder.AssignWindow(kWindowId, kConnection, kValue, kValuePlotId, QString(), ValueField()));
    EXPECT_EQ(Win().Live()[0]->capacity, 1229);
    EXPECT_EQ(Win().Display()[0]->capacity, 1229);
    // The same plot time as before, yet the room must grow from 1229 to 2457. Skipping the call
    // because the value is unchanged would leave the buffers at half size.
    holder.SetPlotTime(2000.0);
    EXPECT_EQ(Win().Live()[0]->capacity, 2457);
    EXPECT_EQ(Win().Display()[0]->capacity, 2457);

    // Records count only for a window whose device id matches and while recording is on, so both
    // are set before the first Feed.
    holder.SetDeviceId(kWindowId, kDevice);
    holder.SetCounterField(kWindowId, CounterField());
    holder.SetRecording(true);
    for (int k = 0; k < 1300; ++k)
        Feed(k);
    // All 1300 records fit in the room of 2457. Shrinking to 1228 drops the oldest 72, so the
    // buffer now runs from record 72 to record 1299.
    holder.SetTimeBase(kWindowId, 2000.0);  // half the samples a second
    const RecordChannelBuffer& live = *Win().Live()[0];
    EXPECT_EQ(live.capacity, 1228);
    ASSERT_EQ(live.count, 1228);
    EXPECT_EQ(live.samples[0].time, 1300 - 1228);
    EXPECT_EQ(live.samples[live.count - 1].value, 1299);
    EXPECT_DOUBLE_EQ(holder.TimeBase(kWindowId), 2000.0);
    EXPECT_DOUBLE_EQ(Win().AutoReleaseSamples(), 2560.0);
    holder.SetTimeBase(kWindowId, 0.0);  // refused: no sample count without a sample time
    EXPECT_DOUBLE_EQ(holder.TimeBase(kWindowId), 2000.0);
}

TEST_F(CaptureFixture, ARecordWaitsForTheLockAtMostItsLimit)
{
    Open();
    struct LockCase {
        int holdMs;
        bool taken;
    };
    // The holding times lie on either side of the wait limit: after 150 ms the record has been
    // given up, after 20 ms it is still taken.
    for (const LockCase& lockCase : {LockCase{150, false}, LockCase{20, true}}) {
        SCOPED_TRACE(lockCase.holdMs);
        std::atomic<bool> locked{false};
        // The lock is taken and released on a second thread, so that Feed on this one really has
        // to wait for it.
        std::thread writer([&] {
            holder.LockForWrite();
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(lockCase.holdMs));
            holder.Unlock();
        });
        // Without this wait Feed could run before the writer has the lock, and the 150 ms case
        // would take its record.
        while (!locked)
            std::this_thread::yield();
        const int before = Win().Index();
        const qint64 takenBefore = holder.RecordsTaken(kWindowId);
        Feed(1);
        writer.join();
        EXPECT_EQ(Win().Index() != before, lockCase.taken);
        // The count the live benchmark compares with the records sent.
        EXPECT_EQ(holder.RecordsTaken(kWindowId) - takenBefore, lockCase.taken ? 1 : 0);
    }
    // Another controller's record, or one while not recording, is not taken either.
    const qint64 taken = holder.RecordsTaken(kWindowId);
    Feed(1, kDevice + 1);
    holder.SetRecording(false);
    Feed(1);
    EXPECT_EQ(holder.RecordsTaken(kWindowId), taken);
}

class DeviceInfoTest : public CaptureFixture
{
protected:
    void SetUp() override
    {
        // Read before the variable is overwritten, so that TearDown can put the old value back for
        // the tests that follow.
        m_savedDataDir = qgetenv("TERVO_DATA_DIR");
        const QString here = QString::fromLocal8Bit(qgetenv("TERVO_SOURCE_DIR")) +
                             QStringLiteral("/tests/suite/tools/scope/engine/data");
        qputenv("TERVO_DATA_DIR", QDir(here).absolutePath().toLocal8Bit());
    }
    void TearDown() override
    {
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed again.
        if (m_savedDataDir.isNull())
            qunsetenv("TERVO_DATA_DIR");
        else
            qputenv("TERVO_DATA_DIR", m_savedDataDir);
    }

    static ControllerInfo Controller(const char* mapSet)
    {
        ControllerInfo info;
        info.mapSet = QString::fromLatin1(mapSet);
        return info;
    }

    // Both maps read this one layout: the counter at byte 4, _OUT at 8, and _IN at 6 under MAP_A
    // but at 12 under MAP_B. Giving in and movedIn different values shows which offset was used.
    static QByteArray Record(quint16 counter, quint16 in, qint32 out, quint16 movedIn)
    {
        QByteArray record(16, '\0');
        qToLittleEndian<quint16>(counter, record.data() + 4);
        qToLittleEndian<quint16>(in, record.data() + 6);
        qToLittleEndian<qint32>(out, record.data() + 8);
        qToLittleEndian<quint16>(movedIn, record.data() + 12);
        return record;
    }

    QByteArray m_savedDataDir;
};

TEST_F(DeviceInfoTest, OperandsAndCounterAreLinkedByScopeTextAndMissingOnesReadZero)
{
    holder.SetPlotTime(100.0);
    // Restored from settings: no layout yet, only the user's sign setting (signed "_OUT").
    const QString operands[] = {QStringLiteral("TIME"), QStringLiteral("_IN"),
                                QStringLiteral("_OUT")};
    const DataRecordField signedSetting(QString(), 0, 1, 0, 0, 0, 0, 0, 0.0, 0.0);
    for (int plotId = 0; plotId < 3; ++plotId)
        ASSERT_TRUE(holder.AssignWindow(kWindowId, kConnection, operands[plotId], plotId, QString(),
                                        plotId == 2 ? signedSetting : DataRecordField()));
    holder.SetDeviceId(kWindowId, kDevice);
    holder.SetRecording(true);

    // The caller holds the write lock around ApplyDeviceInfo, since it changes the fields that
    // incoming records are read with.
    holder.LockForWrite();
    holder.ApplyDeviceInfo(kWindowId, Controller("MAP_A"));
    holder.Unlock();
    EXPECT_EQ(Win().MapSet(), QStringLiteral("MAP_A"));
    EXPECT_EQ(Win().CounterField().offset, 4);
    EXPECT_EQ(Win().Display()[2]->field.offset, 8);
    holder.DispatchDataRecord(kDevice, Record(500, 1234, -5, 77));
    holder.DispatchDataRecord(kDevice, Record(503, 1235, -6, 78));
    const ChannelBufferList& live = Win().Live();
    EXPECT_EQ(live[0]->samples[1].value, 503);
    EXPECT_EQ(live[1]->samples[1].value, 1235);
    // Linking fills in the offset but must keep the user's sign setting: read as unsigned, these
    // four bytes would give 4294967290.
    EXPECT_EQ(live[2]->samples[1].value, -6);
    EXPECT_EQ(Win().Index(), 3);  // linked counter: 500 -> 503

    // A different map set links the operands again while recording goes on. The two samples
    // already taken stay, so the next record lands at index 2.
    holder.LockForWrite();
    holder.ApplyDeviceInfo(kWindowId, Controller("MAP_B"));
    holder.Unlock();
    holder.DispatchDataRecord(kDevice, Record(504, 1236, -7, 79));
    // 79 comes from byte 12; the old offset 6 would have given 1236.
    EXPECT_EQ(live[1]->samples[2].value, 79);
    // The third operand is not in the new map: it reads 0 in both lists, not MAP_A's bytes.
    EXPECT_EQ(live[2]->samples[2].value, 0);
    EXPECT_EQ(live[2]->field.dataType, 0);
    EXPECT_EQ(Win().Display()[2]->field.dataType, 0);
    EXPECT_EQ(Win().Display()[1]->field.offset, 12);
}

TEST_F(DeviceInfoTest, SameMapSetLinksNothingAgain)
{
    holder.SetPlotTime(100.0);
    // The window already carries the name MAP_A but has an empty field, so a link made by mistake
    // would show up as a data type other than 0.
    ASSERT_TRUE(holder.AssignWindow(kWindowId, kConnection, QStringLiteral("_IN"), 1,
                                    QStringLiteral("MAP_A"), DataRecordField()));
    holder.LockForWrite();
    holder.ApplyDeviceInfo(kWindowId, Controller("MAP_A"));
    holder.Unlock();
    EXPECT_EQ(Win().Live()[0]->field.dataType, 0);
    EXPECT_EQ(Win().CounterField().dataType, 0);
}

}  // namespace
