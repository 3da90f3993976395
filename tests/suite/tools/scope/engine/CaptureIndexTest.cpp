// Sample indexes from the records' 16-bit counters.
#include "suite/tools/scope/engine/CaptureFixture.h"

using namespace capturetest;

namespace {

// The counters are fed in order, one record each, and expectedTimes holds the index each record
// should get. Neither list may be empty, since the test also reads the last expected time.
struct IndexCase {
    const char* name;
    std::vector<quint16> counters;
    std::vector<int> expectedTimes;
};

class CaptureIndexTest : public CaptureFixture, public ::testing::WithParamInterface<IndexCase>
{};

TEST_P(CaptureIndexTest, CountersBecomeSampleIndexes)
{
    Open(2000.0, 1000.0);
    for (quint16 value : GetParam().counters)
        FeedCounter(value);
    const ChannelBufferList& live = Win().Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(Times(*live[0]), GetParam().expectedTimes);
    EXPECT_EQ(Win().Index(), GetParam().expectedTimes.back());
}

// An index advances by the counter difference modulo 65536: 65530 to 4 is 10 samples, and 10, 11,
// 15, 16 become 0, 1, 5, 6. A difference of 0 counts as 65536, not as a repeated record.
INSTANTIATE_TEST_SUITE_P(
    Counters, CaptureIndexTest,
    ::testing::Values(IndexCase{"FirstRecordIsZeroWhateverItsCounter", {40000}, {0}},
                      IndexCase{"SteadyCounter", {5, 6, 7}, {0, 1, 2}},
                      IndexCase{"WrapAdvancesByTheDifference", {65530, 4}, {0, 10}},
                      IndexCase{"EqualCounterIsAFullTurn", {9, 9}, {0, 65536}},
                      IndexCase{"LostRecordsLeaveAGap", {10, 11, 15, 16}, {0, 1, 5, 6}}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

TEST_F(CaptureFixture, IndexesShiftBackBeforeTheyOverflowAndKeepTheirDistances)
{
    Open(2000.0, 1000.0);
    const int span = Win().Span();
    // Equal counters advance a full turn each: 3841 records reach exactly the limit.
    for (int k = 0; k <= CDbDataRecord::kIndexShiftLimit / CDbDataRecord::kCounterTurn; ++k)
        FeedCounter(50);
    ASSERT_EQ(Win().Index(), CDbDataRecord::kIndexShiftLimit);
    FeedCounter(51);  // one past the limit: everything moves back by index - span
    EXPECT_EQ(Win().Index(), span);
    // Counters 50 and 51 are one sample apart, so the previous record must sit at span - 1 after
    // the shift. The one before it is a full turn older and would land at 2047 - 65536, far below
    // -span, so it must not remain with that time.
    std::vector<int> times = Times(*Win().Live()[0]);
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times.back(), span);
    EXPECT_EQ(times[times.size() - 2], span - 1);
    for (int time : times)
        EXPECT_GE(time, -span);
    FeedCounter(54);
    EXPECT_EQ(Win().Index(), span + 3);
}

TEST_F(CaptureFixture, RecordsOfOtherSendersOrWhileNotRecordingAreIgnored)
{
    Open();
    Feed(1, kDevice + 1);
    EXPECT_EQ(Win().Index(), -1);
    holder.SetRecording(false);
    Feed(1);
    EXPECT_EQ(Win().Index(), -1);
    holder.SetRecording(true);
    // The ignored records moved the fixture's counter on to 102, yet the first accepted record
    // still gets index 0.
    Feed(1);
    EXPECT_EQ(Win().Index(), 0);
}

TEST_F(CaptureFixture, AWindowWithoutAKnownConnectionFamilyTakesNothing)
{
    // Written out in place of Open, which would assign kConnection.
    holder.SetPlotTime(2000.0);
    ASSERT_TRUE(holder.AssignWindow(kWindowId, QStringLiteral("nowhere"), kValue, kValuePlotId,
                                    QString(), ValueField()));
    holder.SetDeviceId(kWindowId, kDevice);
    holder.SetRecording(true);
    Feed(1);
    EXPECT_EQ(Win().Index(), -1);
}

}  // namespace
