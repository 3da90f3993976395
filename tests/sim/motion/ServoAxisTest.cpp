// The servo axis model: step responses with the start gains and with tuned ones, the torque
// limit, friction seen in the output while jogging, no output with the motor off, and the
// moving state that "BG", "ST" and "MG_BG" go by.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/SimModel.h"
#include "sim/motion/ServoAxis.h"
#include "tests/sim/language/SimSession.h"

using namespace ctlsim;
using simtest::SimSession;

namespace {

constexpr double kSampleSeconds = 1000.0 / 1024000.0;  // TM 1000

// The errors of a step of 100 counts, sample by sample.
std::vector<double> StepResponse(double kp, double kd, double ki, int samples)
{
    ServoAxis axis;
    axis.Settings.KP = kp;
    axis.Settings.KD = kd;
    axis.Settings.KI = ki;
    axis.ServoHere();
    axis.Reference = 100;
    std::vector<double> errors;
    for (int i = 0; i < samples; ++i) {
        axis.Step(kSampleSeconds, AxisPlant());
        errors.push_back(axis.Error());
    }
    return errors;
}

// The first sample from which the error stays within the band.
int SettlingSample(const std::vector<double>& errors, double band)
{
    int settled = static_cast<int>(errors.size());
    for (int i = static_cast<int>(errors.size()) - 1; i >= 0 && std::fabs(errors[i]) <= band; --i)
        settled = i;
    return settled;
}

TEST(ServoAxis, TunedGainsSettleFasterThanTheStartGains)
{
    const std::vector<double> start = StepResponse(6, 64, 0, 4000);
    const std::vector<double> tuned = StepResponse(48.0, 563.3, 0.815, 4000);
    // Within 5 counts: the start gains leave the axis stuck on friction 16 counts past.
    const int startSettles = SettlingSample(start, 5);
    const int tunedSettles = SettlingSample(tuned, 5);
    EXPECT_LT(tunedSettles, startSettles);
    EXPECT_LT(tunedSettles, 40);
    EXPECT_EQ(start.back(), -16);
    // The integral takes the rest of the tuned error away.
    EXPECT_LE(std::fabs(tuned.back()), 1);
    // Both move towards the step at once, and neither runs away.
    for (const auto* response : {&start, &tuned}) {
        EXPECT_LT((*response)[50], 100);
        for (double error : *response)
            EXPECT_LT(std::fabs(error), 200);
    }
}

TEST(ServoAxis, DefinePositionLeavesNoErrorAndHoldsThere)
{
    struct Case {
        const char* Name;
        double Step;     // counts the reference jumps by, at the tuned gains
        int Before;      // samples the axis moves before "DP"
        bool MotorOff;   // the motor switched off before "DP"
        int RestsAfter;  // samples after "DP" from which the error stays within Band
        double Band;
    };
    const Case cases[] = {
        // Caught at full speed: it overshoots and comes back to the new zero.
        {"moving fast", 5000, 30, false, 2500, 1},
        // Settled after a large step, with the integral sum that holds it there: without a
        // fresh start the sum would hold the axis tens of counts off the new zero.
        {"settled", 1000, 100, false, 0, 2},
        {"motor off", 1000, 30, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ServoAxis axis;
        axis.Settings.KP = 48.0;
        axis.Settings.KD = 563.3;
        axis.Settings.KI = 0.815;
        axis.ServoHere();
        axis.Reference = c.Step;
        for (int i = 0; i < c.Before; ++i)
            axis.Step(kSampleSeconds, AxisPlant());
        if (c.MotorOff) axis.MotorOffNow();
        axis.DefinePosition(0);
        EXPECT_EQ(axis.Reference, 0);
        EXPECT_EQ(axis.TellPosition(), 0);
        EXPECT_EQ(axis.Error(), 0);
        if (c.MotorOff) continue;
        double largest = 0;
        for (int i = 0; i < 3000; ++i) {
            axis.Step(kSampleSeconds, AxisPlant());
            if (i >= c.RestsAfter) largest = std::max(largest, std::fabs(axis.Error()));
        }
        EXPECT_EQ(axis.Reference, 0);
        EXPECT_LE(largest, c.Band);
    }
}

TEST(ServoAxis, OutputStaysWithinTheTorqueLimit)
{
    ServoAxis axis;
    axis.Settings.TL = 1.5;
    axis.ServoHere();
    axis.Reference = 1e6;
    double largest = 0;
    for (int i = 0; i < 100; ++i) {
        axis.Step(kSampleSeconds, AxisPlant());
        largest = std::max(largest, std::fabs(axis.Output));
    }
    EXPECT_NEAR(largest, 1.5 * kOutputPerVolt, 1e-6);
}

TEST(ServoAxis, HighGainWithLittleDampingRings)
{
    // The output reaches the motor a sample late: a stiff loop without damping overshoots.
    const std::vector<double> ringing = StepResponse(200, 100, 0, 2000);
    int reversals = 0;
    for (std::size_t i = 1; i < ringing.size(); ++i)
        if ((ringing[i] < 0) != (ringing[i - 1] < 0)) ++reversals;
    EXPECT_GE(reversals, 3);
}

TEST(ServoAxis, JoggingShowsFrictionInTheOutput)
{
    SimSession session;
    EXPECT_EQ(session.Send("SHA;JGA=2000;BGA\r"), ":::");
    session.Advance(500);
    EXPECT_EQ(session.Send("MG_BGA\r"), " 1.0000\r\n:");
    const std::string first = session.Send("MG_TPA\r");
    session.Advance(100);
    EXPECT_NE(session.Send("MG_TPA\r"), first);
    EXPECT_EQ(session.Send("MG @ABS[_TTA-.05]<.005\r"), " 1.0000\r\n:");  // 0.05 V
    EXPECT_EQ(session.Send("BGA\r"), "?");                                // moving already
    EXPECT_EQ(session.Send("TC1\r"), " 15 Begin not valid while running\r\n:");
    EXPECT_EQ(session.Send("STA\r"), ":");
    session.Advance(100);
    EXPECT_EQ(session.Send("MG_BGA\r"), " 0.0000\r\n:");
}

TEST(ServoAxis, MotorOffGivesNoOutput)
{
    SimSession session;
    EXPECT_EQ(session.Send("SHA;OFA=2\r"), "::");
    session.Advance(20);
    EXPECT_EQ(session.Send("MG_TTA<>0\r"), " 1.0000\r\n:");
    EXPECT_EQ(session.Send("MOA\r"), ":");
    session.Advance(20);
    EXPECT_EQ(session.Send("MG_TTA,_MOA\r"), " 0.0000 1.0000\r\n:");
    EXPECT_EQ(session.Send("BGA\r"), "?");
}

TEST(ServoAxis, RelativeMoveEndsOnItsTarget)
{
    SimSession session;
    EXPECT_EQ(session.Send("SHA;DPA=0;PRA=5000;BGA\r"), "::::");
    session.Advance(1000);
    EXPECT_EQ(session.Send("MG_BGA,_RPA\r"), " 0.0000 5000.0000\r\n:");
    // Friction holds the axis within the counts at which KP's output passes 0.05 V.
    EXPECT_EQ(session.Send("MG @ABS[_TPA-5000]<30\r"), " 1.0000\r\n:");
    EXPECT_EQ(session.Send("KPA=?\r"), " 6.0000\r\n:");
    EXPECT_EQ(session.Send("KP~a=9\r"), "?");  // no axis variable yet
    EXPECT_EQ(session.Send("~a=\"A\";KP~a=9;KPA=?\r"), ":: 9.0000\r\n:");
}

}  // namespace

namespace {

// The little-endian value of the record item, which the record starts at byte 0 of.
std::int64_t RecordValue(SimSession& session, const std::string& name)
{
    const std::string record = session.Send("QR\r");
    for (const ctlsim::RecordItem& item : session.controller.GetModel().Items) {
        if (item.Key.size() < name.size() ||
            item.Key.compare(item.Key.size() - name.size(), name.size(), name) != 0)
            continue;
        std::uint32_t value = 0;
        for (int i = item.Length - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(record[item.Offset + i]);
        return item.Length == 4 ? static_cast<std::int32_t>(value) : value;
    }
    ADD_FAILURE() << "no item " << name;
    return 0;
}

TEST(ServoAxis, DataRecordShowsTheAxisModel)
{
    SimSession session;
    EXPECT_EQ(RecordValue(session, "AxisA:Motor"), 0);
    EXPECT_EQ(session.Send("SHA;DPA=1234\r"), "::");
    session.Advance(5);
    EXPECT_EQ(RecordValue(session, "AxisA:Motor"), 1234);
    EXPECT_EQ(RecordValue(session, "AxisA:Reference"), 1234);
}

}  // namespace
