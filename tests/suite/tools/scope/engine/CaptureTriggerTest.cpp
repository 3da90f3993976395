// The trigger: arming, the edge tests, span completion, auto release, Repeat and Single.
#include "suite/tools/scope/engine/CaptureFixture.h"

using namespace capturetest;

namespace {

// Collects the holder's trigger signals. The connections name no context object, so the lambdas
// run directly inside the emitting call and a test can check states and plotDone right after a
// Feed.
class CaptureTriggerTest : public CaptureFixture
{
protected:
    void SetUp() override
    {
        QObject::connect(&holder, &CRecordDbHolder::FireTriggerStatus,
                         [this](int state) { states.push_back(state); });
        QObject::connect(&holder, &CRecordDbHolder::FireTriggerPlotDone, [this]() { ++plotDone; });
    }

    // Feeds value until the index reaches last, or recording stops.
    void FeedUntil(int last, qint32 value)
    {
        // Without the Recording test the loop would never end once a Single trigger stops the
        // intake, because ignored records leave the index where it is. A completed span puts the
        // index back to -1, so a last beyond the span's end is reached in the following capture.
        while (Win().Index() < last && Win().Recording())
            Feed(value);
    }

    std::vector<int> states;
    int plotDone = 0;
};

TEST_F(CaptureTriggerTest, SpanAroundARisingCrossingIsFrozenWithTheTriggerAfterThePretrigger)
{
    Open(2000.0, 1000.0);
    // At TM 1000 there are 1024 samples a second, so 2000 ms give a span of 2048 and the 1000 ms
    // offset a pretrigger of 1024. The window arms only when the index reaches the pretrigger, so
    // that enough samples precede a crossing.
    Trigger(TriggerModeRepeat, TriggerEdgeRising, 1.0, 1000.0);
    EXPECT_EQ(Win().Span(), 2048);
    EXPECT_EQ(Win().Pretrigger(), 1024);
    FeedUntil(1023, 0);
    EXPECT_EQ(Win().TriggerState(), TriggerNotArmed);
    Feed(0);  // index 1024
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
    FeedUntil(1499, 0);
    Feed(5);  // index 1500 crosses the level
    EXPECT_EQ(Win().TriggerState(), TriggerTriggered);
    // The end is trigger index - pretrigger + span - 1, here 1500 - 1024 + 2048 - 1.
    EXPECT_EQ(Win().EndIndex(), 2523);
    FeedUntil(2522, 5);
    EXPECT_FALSE(Win().DisplayReady());
    Feed(5);  // index 2523 completes the span
    EXPECT_TRUE(Win().DisplayReady());
    EXPECT_EQ(Win().Index(), -1);  // the next capture starts afresh
    EXPECT_EQ(Win().TriggerState(), TriggerNotArmed);

    ChannelBufferList shown = Snap();
    ASSERT_EQ(shown.size(), 1u);
    // Frozen times are shifted so that the last sample, index 2523, lands on the span, 2048. The
    // same shift of 475 takes the crossing from 1500 to 1025, one past the pretrigger.
    EXPECT_EQ(TimeOfValue(*shown[0], 5), 1025);
    EXPECT_EQ(Times(*shown[0]).back(), 2048);
    EXPECT_EQ(plotDone, 0);  // Repeat does not stop
}

TEST_F(CaptureTriggerTest, ShorterSampleTimeGivesMoreSamplesForTheSameTimes)
{
    Open(2000.0, 500.0);
    holder.SetTriggerOffset(1000.0);
    EXPECT_EQ(Win().Span(), 4096);
    EXPECT_EQ(Win().Pretrigger(), 2048);
    // Auto release is a fixed 5000 ms, which is 10240 samples at 2048 a second.
    EXPECT_DOUBLE_EQ(Win().AutoReleaseSamples(), 10240.0);
}

struct EdgeCase {
    const char* name;
    int edge;
    qint32 older;
    qint32 newer;
    bool fires;
};

class CaptureEdgeTest : public CaptureFixture, public ::testing::WithParamInterface<EdgeCase>
{};

// With no offset the pretrigger is 0, so the first record already arms the window and the second
// is the first one that can complete an edge.
TEST_P(CaptureEdgeTest, RawValuesAgainstLevelOne)
{
    Open();
    Trigger(TriggerModeRepeat, GetParam().edge, 1.0, 0.0);
    Feed(GetParam().older);
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
    Feed(GetParam().newer);
    EXPECT_EQ(Win().TriggerState(), GetParam().fires ? TriggerTriggered : TriggerArmed);
}

// Landing on the level is enough to fire, in either direction, but the older value must lie
// strictly on the other side: 0 to 1 rises and 2 to 1 falls, while 1 to 1 does nothing. Edge
// values 2, 3 and 6 get pairs that would fire as a rise or a fall, which shows that they select
// neither.
INSTANTIATE_TEST_SUITE_P(
    Edges, CaptureEdgeTest,
    ::testing::Values(EdgeCase{"RisingZeroToOne", TriggerEdgeRising, 0, 1, true},
                      EdgeCase{"RisingStaysAtOne", TriggerEdgeRising, 1, 1, false},
                      EdgeCase{"RisingFallingValue", TriggerEdgeRising, 2, 1, false},
                      EdgeCase{"FallingTwoToOne", TriggerEdgeFalling, 2, 1, true},
                      EdgeCase{"FallingStaysAtTwo", TriggerEdgeFalling, 2, 2, false},
                      EdgeCase{"FallingRisingValue", TriggerEdgeFalling, 0, 1, false},
                      EdgeCase{"NegativeRising", TriggerEdgeRising, -5, 3, true},
                      EdgeCase{"EqualEdgeNeverFires", 2, 0, 1, false},
                      EdgeCase{"GreaterEdgeNeverFires", 3, 2, 1, false},
                      EdgeCase{"OrEdgeNeverFires", 6, 0, 1, false}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

TEST_F(CaptureTriggerTest, DerivativeTestComparesTheTwoSamplesBeforeTheNewest)
{
    Open();
    holder.SetRateOfChange(kWindowId, kValue, kValuePlotId, true);
    // 1 count a sample is 1024 counts a second at TM 1000; the derivative is an integer
    // quotient of the central difference, so the ramp shows from its second sample on.
    Trigger(TriggerModeRepeat, TriggerEdgeRising, 500.0, 0.0);
    // At index 4 the central difference is (1 - 0) / 2, which is 0 as an integer; with the
    // fraction kept it would be 512 a second and already pass 500. At index 5 it is (2 - 0) / 2 =
    // 1, or 1024 a second, and the edge fires. That needs the value of index 6.
    const qint32 values[] = {0, 0, 0, 0, 0, 1, 2, 3};
    for (int k = 0; k < 6; ++k)
        Feed(values[k]);
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
    Feed(values[6]);  // index 6: the derivative of index 5 is known now
    EXPECT_EQ(Win().TriggerState(), TriggerTriggered);
    // The trigger index is the one before the newest.
    EXPECT_EQ(Win().EndIndex(), 5 - 0 + Win().Span() - 1);
}

TEST_F(CaptureTriggerTest, TriggerOperandMissingKeepsTheWindowArmed)
{
    Open();
    holder.SetTriggerOffset(0.0);
    // Filled in by hand because the fixture's Trigger always names kValuePlotId. The operand name
    // matches here but plot id 99 is not assigned; the window still arms, since arming does not
    // depend on finding the operand.
    ScopeTriggerSettings settings;
    settings.mode = TriggerModeRepeat;
    settings.windowId = kWindowId;
    settings.plotId = 99;
    settings.operand = kValue;
    holder.SetTriggerSettings(settings);
    for (qint32 value : {0, 5, 0, 5})
        Feed(value);
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
}

TEST_F(CaptureTriggerTest, ModesWithoutTriggerNeverArmAndShowLiveData)
{
    for (int mode : {static_cast<int>(TriggerModeNone), 3}) {
        SCOPED_TRACE(mode);
        Open();
        // The offset of 0 would let a triggering mode arm on the first record, so staying unarmed
        // is due to the mode alone.
        Trigger(mode, TriggerEdgeRising, 1.0, 0.0);
        for (qint32 value : {0, 5, 0, 5})
            Feed(value);
        EXPECT_EQ(Win().TriggerState(), TriggerNotArmed);
        ChannelBufferList shown = Snap();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->samples[shown[0]->count - 1].value, 5);
        EXPECT_FALSE(Win().DisplayReady());
        // The holder is shared by both passes, so the operand is taken out before Open assigns it
        // again.
        holder.RemoveOperand(kWindowId, kValue, kValuePlotId);
    }
}

TEST_F(CaptureTriggerTest, RepeatShowsTheFrozenSpanUntilAutoReleaseThenLiveDataWhileArmed)
{
    Open(100.0, 1000.0);  // span 102
    Trigger(TriggerModeRepeat, TriggerEdgeRising, 1.0, 50.0);
    FeedUntil(60, 0);
    Feed(7);
    // The trigger falls on index 61 and the pretrigger is 51, so the span ends at 61 - 51 + 102 -
    // 1 = 111. The index then restarts and runs to 200 in the new capture, which arms but cannot
    // fire because the value stays at 7.
    FeedUntil(200, 7);  // span complete, a new capture runs
    ASSERT_TRUE(Win().DisplayReady());
    const int release = static_cast<int>(Win().AutoReleaseSamples());
    EXPECT_EQ(release, 5120);
    FeedUntil(release, 7);  // still frozen at exactly 5120 samples
    EXPECT_TRUE(Win().DisplayReady());
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
    ChannelBufferList frozen = Snap();
    EXPECT_EQ(TimeOfValue(*frozen[0], 7), Win().Pretrigger() + 1);
    Feed(7);  // one more: live data again, still armed
    EXPECT_FALSE(Win().DisplayReady());
    EXPECT_EQ(Win().TriggerState(), TriggerArmed);
    ChannelBufferList live = Snap();
    // The first sample already holds 7, so no zero from before the trigger is left in the live
    // span.
    EXPECT_EQ(TimeOfValue(*live[0], 7), Times(*live[0]).front());
    EXPECT_EQ(Times(*live[0]).back(), Win().Span());
}

TEST_F(CaptureTriggerTest, SingleStopsRecordingAfterTheIntakeAndReportsOnce)
{
    Open(100.0, 1000.0);
    // A second connection follows the trigger window's state.
    ASSERT_TRUE(holder.AssignWindow(9, kConnection, kValue, 4, QString(), ValueField()));
    // Plot time and recording are set again because window 9 did not exist when Open set them.
    holder.SetPlotTime(100.0);
    holder.SetDeviceId(9, 5);
    holder.SetRecording(true);
    Trigger(TriggerModeSingle, TriggerEdgeRising, 1.0, 50.0);
    FeedUntil(60, 0);
    // Win takes a slot, not a window id: window 9 is in slot 1. No record is sent for its device
    // 5, so its state can only come from the trigger window.
    EXPECT_EQ(Win(1).TriggerState(), TriggerArmed);
    Feed(3);
    EXPECT_EQ(Win(1).TriggerState(), TriggerTriggered);
    states.clear();
    // The span completes at index 111, after 50 of these records; the other ten arrive with
    // recording off and must not report again.
    for (int k = 0; k < 60; ++k)
        Feed(3);
    EXPECT_EQ(plotDone, 1);
    EXPECT_FALSE(Win(0).Recording());
    EXPECT_FALSE(Win(1).Recording());
    EXPECT_EQ(Win(1).TriggerState(), TriggerNotArmed);
    EXPECT_TRUE(Win(1).DisplayReady());
    EXPECT_EQ(states, std::vector<int>{TriggerNotArmed});
    Feed(3);
    EXPECT_EQ(plotDone, 1);
}

TEST_F(CaptureTriggerTest, NewTriggerSettingsWithAModeClearEveryWindowsLiveData)
{
    Open();
    ASSERT_TRUE(holder.AssignWindow(9, kConnection, kValue, 4, QString(), ValueField()));
    holder.SetDeviceId(9, 5);
    holder.SetCounterField(9, CounterField());
    holder.SetRecording(true);
    Feed(1);
    Feed(1, 5);
    // A mode of none must leave the collected samples alone; the repeat trigger on window 9 below
    // then empties window 7 as well.
    Trigger(TriggerModeNone, TriggerEdgeRising, 1.0, 0.0);
    EXPECT_EQ(Win(0).Live()[0]->count, 1);
    Trigger(TriggerModeRepeat, TriggerEdgeRising, 1.0, 0.0, 9);
    EXPECT_EQ(Win(0).Live()[0]->count, 0);
    EXPECT_EQ(Win(1).Live()[0]->count, 0);
    EXPECT_EQ(Win(0).Index(), -1);
    EXPECT_EQ(holder.TriggerWindow(), 1);
    EXPECT_EQ(states.back(), TriggerNotArmed);
}

TEST_F(CaptureTriggerTest, ArmedSnapshotsLeaveNothingBehind)
{
    // The sanitizer build reports a leaked copy at exit.
    Open();
    // The level is far above the value fed, so the window stays armed for the whole loop.
    Trigger(TriggerModeRepeat, TriggerEdgeRising, 1.0e9, 0.0);
    Feed(1);
    ASSERT_EQ(Win().TriggerState(), TriggerArmed);
    ChannelBufferList reused;
    for (int k = 0; k < 1000; ++k) {
        ChannelBufferList fresh = Snap();
        holder.LockForWrite();
        // From the second round on, the list still holds the previous copy. Snapshot has to
        // replace it, not append to it, so the size stays 1.
        holder.Snapshot(kWindowId, reused);
        holder.Unlock();
        ASSERT_EQ(fresh.size(), 1u);
        ASSERT_EQ(reused.size(), 1u);
        ASSERT_EQ(reused[0]->count, 1);
    }
}

}  // namespace
