// The demo signals on the simulated analog inputs: their shapes, their range, and that the
// default controller's records carry them.
#include "sim/AnalogDemoSignal.h"
#include "sim/Controller.h"
#include "sim/DataRecord.h"
#include "sim/SimModel.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace ctlsim;

namespace {

TEST(AnalogDemoSignal, ShapesAtQuarterPhases)
{
    struct ShapeCase {
        int channel;  // 0 sine, 1 triangle, 2 square, 3 sawtooth; 1 Hz each
        std::uint32_t timeMs;
        std::int32_t value;
    };
    const ShapeCase cases[] = {
        {0, 0, 0},
        {0, 250, kAnalogDemoPeak},
        {0, 750, -kAnalogDemoPeak},
        {1, 0, -kAnalogDemoPeak},
        {1, 500, kAnalogDemoPeak},
        {1, 1250, 0},
        {2, 100, kAnalogDemoPeak},
        {2, 600, -kAnalogDemoPeak},
        {3, 0, -kAnalogDemoPeak},
        {3, 500, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " at " << c.timeMs);
        EXPECT_EQ(AnalogDemoValue(c.channel, c.timeMs, false), c.value);
        EXPECT_EQ(AnalogDemoValue(c.channel, c.timeMs, true), c.value + kAnalogUnsignedZero);
    }
    // Later inputs repeat the shapes more slowly, and every value fits a 16-bit word.
    EXPECT_EQ(AnalogDemoShapeOf(4), AnalogDemoShape::Sine);
    EXPECT_LT(AnalogDemoFrequency(4), AnalogDemoFrequency(0));
    EXPECT_GT(AnalogDemoFrequency(1000), 0.0);
    for (std::uint32_t t = 0; t < 5000; t += 7) {
        for (int channel = 0; channel < 12; ++channel) {
            EXPECT_LE(std::abs(AnalogDemoValue(channel, t, false)), kAnalogDemoPeak);
            EXPECT_LE(AnalogDemoValue(channel, t, true), 65535);
        }
    }
}

TEST(AnalogDemoSignal, DefaultControllerRecordsCarryTheSignals)
{
    Controller controller(ControllerIdentity::Default(), [] { return std::uint64_t(0); });
    const SimModel& model = controller.GetModel();
    DataRecordSample sample;
    sample.TimeMs = 250;  // the sine of axis A at its peak
    const std::string record = BuildDataRecord(model, sample);
    bool found = false;
    for (const RecordItem& item : model.Items) {
        if (item.Key != "Axis:AxisB:Analog") continue;
        // The map reads this model's analog words unsigned: the triangle swings around
        // mid-scale, within the word.
        std::uint16_t raw = 0;
        std::memcpy(&raw, record.data() + item.Offset, sizeof raw);
        EXPECT_TRUE(item.Unsigned);
        EXPECT_EQ(raw, AnalogDemoValue(1, sample.TimeMs, true));
        found = true;
    }
    EXPECT_TRUE(found);
}

}  // namespace
