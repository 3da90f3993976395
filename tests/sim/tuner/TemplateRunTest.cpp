// The tuner's template programs, built by the builder and compressed as a download would be,
// running in the simulator on its servo axes: the gains a Crossover run computes, the result
// codes of its failures, the clean-up, and the test moves recorded into arrays.

#include <cmath>
#include <string>
#include <vector>

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include "client/transfer/CVxrCompress.h"
#include "sim/Controller.h"
#include "tests/sim/language/SimSession.h"
#include "tools/tuner/program/TuningProgramBuilder.h"

using simtest::SimSession;

namespace {

// Controller time runs this many times the test clock: a second of it is 1024 / kScale polls.
constexpr std::uint32_t kScale = 8;

struct Limits {
    int Lines;
    int Columns;
};
constexpr Limits kPacked = {100, 40};
constexpr Limits kUnpacked = {1000, 80};

ctlsim::SimBehaviour Scaled(ctlsim::SimBehaviour behaviour = ctlsim::SimBehaviour())
{
    behaviour.TimeScale = kScale;
    return behaviour;
}

// Downloads the program as the transfer does: compressed to the limits, through "DL".
void Download(SimSession& session, const QString& program, Limits limits)
{
    CVxrCompress compressor(limits.Lines, limits.Columns, 0);
    const QStringList lines = compressor.Compress(program);
    ASSERT_FALSE(compressor.failed);
    std::string bytes = "DL\r";
    for (const QString& line : lines)
        bytes += line.toLatin1().toStdString();
    bytes += "\\";
    ASSERT_EQ(session.Send(bytes), ":");
}

double Value(SimSession& session, const std::string& query)
{
    const std::string reply = session.Send(query + "\r");
    EXPECT_EQ(reply.substr(reply.size() < 3 ? 0 : reply.size() - 3), "\r\n:") << query;
    return std::atof(reply.c_str());
}

// Runs until REZZ is set or the controller time (seconds) is over; the REZZ it ends with.
int RunUntilResult(SimSession& session, double seconds)
{
    const int polls = static_cast<int>(seconds * 1024 / kScale);
    for (int i = 0; i < polls; i += 16) {
        session.Advance(16);
        const double rezz = Value(session, "REZZ=");
        if (rezz != 0) return static_cast<int>(rezz);
    }
    return 0;
}

TuningProgramParameters CrossoverAt(double hertz)
{
    TuningProgramParameters parameters;
    parameters.SysResponse = hertz * 2 * 3.14159265;
    parameters.PulseM = 1;
    parameters.PulseD = 50;
    return parameters;
}

TEST(TemplateRun, CrossoverAt30HzGivesTheGainsOfTheDefaultPlant)
{
    for (Limits limits : {kPacked, kUnpacked}) {
        SCOPED_TRACE(limits.Columns);
        SimSession session(Scaled());
        Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(30), {}), limits);
        ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
        ASSERT_EQ(RunUntilResult(session, 10), 1);
        EXPECT_NEAR(Value(session, "KPA=?"), 48.0, 4.8);
        EXPECT_NEAR(Value(session, "KDA=?"), 563.3, 56.3);
        EXPECT_NEAR(Value(session, "KIA=?"), 0.815, 0.0815);
        EXPECT_EQ(Value(session, "PF="), 2);  // the error trap never ran
    }
}

TEST(TemplateRun, CrossoverGainsFollowThePlantGain)
{
    ctlsim::SimBehaviour behaviour;
    behaviour.Plants[0].Gain = 4e6;
    SimSession session(Scaled(behaviour));
    Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(30), {}), kPacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    ASSERT_EQ(RunUntilResult(session, 10), 1);
    EXPECT_NEAR(Value(session, "KPA=?"), 12.0, 0.6);
    EXPECT_NEAR(Value(session, "KDA=?"), 140.8, 7.0);
}

TEST(TemplateRun, CrossoverFailuresGiveTheirResults)
{
    {
        SCOPED_TRACE("140 Hz is out of range");
        SimSession session(Scaled());
        Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(140), {}), kPacked);
        ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
        EXPECT_EQ(RunUntilResult(session, 10), 2);
    }
    {
        SCOPED_TRACE("a frozen axis never moves");
        ctlsim::SimBehaviour behaviour;
        behaviour.Plants[0].Frozen = true;
        SimSession session(Scaled(behaviour));
        Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(30), {}), kPacked);
        ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
        EXPECT_EQ(RunUntilResult(session, 3.5), 0);
        EXPECT_EQ(RunUntilResult(session, 1.5), 3);
    }
}

TEST(TemplateRun, CleanRestoresTheAxisAndLeavesNoVariables)
{
    SimSession session(Scaled());
    Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(30), {}), kUnpacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    ASSERT_EQ(RunUntilResult(session, 10), 1);
    ASSERT_EQ(session.Send("ST;XQ#clean\r"), "::");
    session.Advance(64);
    EXPECT_EQ(session.Send("LV\r"), ":");
    EXPECT_EQ(Value(session, "MG_ACA"), 256000);
    EXPECT_EQ(Value(session, "MG_DCA"), 256000);
    EXPECT_EQ(Value(session, "MG_SPA"), 25600);
}

TEST(TemplateRun, StepResponseRecordsTheCommandedStep)
{
    SimSession session(Scaled());
    TunerProfileSetting profile;
    profile.StepAmp = 40;
    profile.StepTime = 300;
    Download(session, TuningProgramBuilder::BuildStepResponse({}, profile), kPacked);
    const std::string setup = "DM A_[102],B_[102],C_[102],D_[102];DPA=0\r";
    ASSERT_EQ(session.Send(setup), "::");
    ASSERT_EQ(session.Send("RA A_[],B_[],C_[],D_[];RD _RPA,_TPA,_TEA,_TTA;RC 1,102;XQ\r"), "::::");
    session.Advance(1024 / kScale);
    EXPECT_EQ(session.Send("RC?\r"), " 0\r\n:");
    std::vector<double> reference;
    session.controller.Transfers().Arrays().Values("A_", reference);
    ASSERT_EQ(reference.size(), 102u);
    // Every second sample from the one after "RC": the program waits 50 ms (52 samples) and
    // steps the reference by the amplitude, which it holds for 300 ms.
    int stepAt = -1;
    for (std::size_t j = 0; j < reference.size(); ++j) {
        EXPECT_TRUE(reference[j] == 0 || reference[j] == 40) << j;
        if (stepAt < 0 && reference[j] == 40) stepAt = static_cast<int>(j);
    }
    EXPECT_GE(stepAt, 25);
    EXPECT_LE(stepAt, 28);
    EXPECT_EQ(reference.back(), 40);
    EXPECT_EQ(session.Send("ST;XQ#clean\r"), "::");
}

}  // namespace

namespace {

// Reversals of a position trace: a turn by more than one count from the last extreme (the
// tuning programs' own test, "PN<PMAX-1").
int Reversals(const std::vector<double>& trace)
{
    int reversals = 0;
    int direction = 0;
    double extreme = trace.empty() ? 0 : trace.front();
    for (double value : trace) {
        if (direction == 0 && std::fabs(value - extreme) > 1) {
            direction = value > extreme ? 1 : -1;
            extreme = value;
        } else if (direction * (value - extreme) > 0) {
            extreme = value;
        } else if (direction != 0 && std::fabs(value - extreme) > 1) {
            ++reversals;
            direction = -direction;
            extreme = value;
        }
    }
    return reversals;
}

// The position of axis A after a move back and forth as the Iterative search makes it (its
// distance, speed and acceleration), at the gains the axis has: recorded every second sample from
// the end of the move, as long as the search watches a move (about 50 samples).
std::vector<double> SettlingAfterBackAndForth(SimSession& session,
                                              const TuningProgramParameters& move, int values = 25)
{
    const QString program =
        QStringLiteral("#BF\rDM TRACE[%4]\rRA TRACE[]\rRD _TPA\rSPA=%2\rACA=%3\rDCA=%3\r"
                       "PRA=-%1\rBGA\rAMA\rWT50\rPRA=%1\rBGA\rAMA\rRC1,%4\rEN\r")
            .arg(move.IterDist)
            .arg(move.IterSpeed)
            .arg(move.IterAcDc)
            .arg(values);
    Download(session, program, kUnpacked);
    EXPECT_EQ(session.Send("XQ\r"), ":");
    session.Advance(1024 / kScale);
    EXPECT_EQ(session.Send("RC?\r"), " 0\r\n:");
    std::vector<double> trace;
    session.controller.Transfers().Arrays().Values("TRACE", trace);
    return trace;
}

// Ranges narrowed about the default plant's gains, so that a search takes seconds of controller
// time: KD 500 and 600, KP from 30 up in steps of 30 (it rings well before the top), KI by 0.5
// up to 4.
TuningProgramParameters IterativeNarrowed()
{
    TuningProgramParameters parameters;
    parameters.KdMin = 400;
    parameters.KdMax = 600;
    parameters.KdInc = 100;
    parameters.KpMin = 0;
    parameters.KpMax = 1000;
    parameters.KpInc = 30;
    parameters.KiMin = 0;
    parameters.KiMax = 4;
    parameters.KiInc = 0.5;
    parameters.IterDist = 500;
    parameters.IterSpeed = 100000;
    parameters.IterAcDc = 10000000;
    return parameters;
}

TEST(TemplateRun, IterativeFindsGainsThatSettleWithoutRinging)
{
    SimSession session(Scaled());
    Download(session, TuningProgramBuilder::BuildIterative(IterativeNarrowed(), {}), kPacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    ASSERT_EQ(RunUntilResult(session, 60), 1);
    EXPECT_EQ(Value(session, "PF="), 2);  // the error trap never ran
    const double kp = Value(session, "KPA=?");
    const double kd = Value(session, "KDA=?");
    EXPECT_GT(kp, 0);
    EXPECT_GE(kd, 500);
    EXPECT_LE(kd, 600);
    ASSERT_EQ(session.Send("ST;XQ#clean\r"), "::");
    session.Advance(64);
    EXPECT_EQ(session.Send("LV\r"), ":");
    EXPECT_EQ(Value(session, "MG_ACA"), 256000);
    EXPECT_EQ(Value(session, "MG_SPA"), 25600);

    const std::vector<double> trace = SettlingAfterBackAndForth(session, IterativeNarrowed());
    EXPECT_LT(Reversals(trace), 3) << "KP " << kp << " KD " << kd;
    // The same move at twice the gain rings: the check tells the two apart.
    ASSERT_EQ(session.Send("KPA=" + std::to_string(2 * kp) + "\r"), ":");
    EXPECT_GE(Reversals(SettlingAfterBackAndForth(session, IterativeNarrowed())), 3);
}

TuningProgramParameters CurveNarrowed()
{
    TuningProgramParameters parameters;
    parameters.KdMin = 400;
    parameters.KdMax = 600;
    parameters.KdInc = 100;
    parameters.KpMin = 30;
    parameters.KpMax = 60;
    parameters.KpInc = 15;
    parameters.KiMin = 0;
    parameters.KiMax = 1;
    parameters.KiInc = 0.5;
    parameters.CurvMag = 1000;
    parameters.CurvFreq = 10;
    return parameters;
}

TEST(TemplateRun, CurveFollowsTheCircleWithinItsRadius)
{
    for (Limits limits : {kPacked, kUnpacked}) {
        SCOPED_TRACE(limits.Columns);
        SimSession session(Scaled());
        Download(session, TuningProgramBuilder::BuildCurve(CurveNarrowed(), {}), limits);
        ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
        ASSERT_EQ(RunUntilResult(session, 60), 1);
        EXPECT_EQ(Value(session, "PF="), 2);
        const double radius = Value(session, "RAD=");
        EXPECT_EQ(radius, 500);
        const double minimum = Value(session, "MINER=");
        EXPECT_GT(minimum, 0);
        EXPECT_LT(minimum, radius);
        EXPECT_GE(Value(session, "KDA=?"), 400);
        EXPECT_GE(Value(session, "KPA=?"), 30);
        ASSERT_EQ(session.Send("ST;XQ#clean\r"), "::");
        session.Advance(64);
        EXPECT_EQ(session.Send("LV\r"), ":");
        EXPECT_EQ(Value(session, "MG_SPA"), 25600);
    }
}

}  // namespace

namespace {

TEST(TemplateRun, AutocrossoverBacksOffAndSettles)
{
    SimSession session(Scaled());
    Download(session, TuningProgramBuilder::BuildAutocrossover(CrossoverAt(30), {}), kPacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    ASSERT_EQ(RunUntilResult(session, 60), 1);
    EXPECT_LT(Value(session, "CF="), 900);
    EXPECT_EQ(Value(session, "PF="), 2);
    ASSERT_EQ(session.Send("ST;XQ#clean\r"), "::");
    session.Advance(64);
    EXPECT_EQ(session.Send("LV\r"), ":");

    // A move back and forth at the gains it leaves comes to rest where it began.
    const double start = Value(session, "MG_RPA");
    TuningProgramParameters move;
    move.IterDist = 500;
    move.IterSpeed = 100000;
    move.IterAcDc = 10000000;
    const std::vector<double> trace = SettlingAfterBackAndForth(session, move, 200);
    ASSERT_EQ(trace.size(), 200u);
    for (std::size_t j = trace.size() - 20; j < trace.size(); ++j)
        EXPECT_NEAR(trace[j], start, 1) << j;
}

TEST(TemplateRun, AutocrossoverWithTheOffsetReversedNeverEnds)
{
    ctlsim::SimBehaviour behaviour;
    behaviour.Plants[0].ReverseOffset = true;
    SimSession session(Scaled(behaviour));
    Download(session, TuningProgramBuilder::BuildAutocrossover(CrossoverAt(30), {}), kPacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    EXPECT_EQ(RunUntilResult(session, 20), 0);
    EXPECT_EQ(session.Send("ST\r"), ":");
    EXPECT_EQ(session.Send("MG_XQ\r"), "-1.0000\r\n:");
}

}  // namespace

namespace {

// The tuner's test move: four arrays of count values, the move's program downloaded, the
// reference, position, error and output of axis A recorded every second sample while it runs.
// The four arrays as they are once "RC?" says the recording has ended.
std::vector<std::vector<double>> RecordTestMove(SimSession& session, const QString& program,
                                                int count)
{
    const std::string size = std::to_string(count);
    EXPECT_EQ(session.Send("DM A_[" + size + "],B_[" + size + "],C_[" + size + "],D_[" + size +
                           "];DPA=0\r"),
              "::");
    Download(session, program, kPacked);
    EXPECT_EQ(session.Send("RA A_[],B_[],C_[],D_[];RD _RPA,_TPA,_TEA,_TTA;RC 1," + size + ";XQ\r"),
              "::::");
    session.Advance(2 * count / kScale + 64);
    EXPECT_EQ(session.Send("RC?\r"), " 0\r\n:");
    std::vector<std::vector<double>> arrays(4);
    const char* names[] = {"A_", "B_", "C_", "D_"};
    for (std::size_t i = 0; i < arrays.size(); ++i)
        session.controller.Transfers().Arrays().Values(names[i], arrays[i]);
    EXPECT_EQ(session.Send("ST;XQ#clean\r"), "::");
    session.Advance(64);
    return arrays;
}

// Where the reference stands still and where it moves: the number of values before it first
// leaves its start.
int StillAtStart(const std::vector<double>& reference)
{
    int still = 0;
    while (still < static_cast<int>(reference.size()) && reference[still] == reference.front())
        ++still;
    return still;
}

TEST(TemplateRun, ProfileResponseRecordsTrapezoidsThereAndBack)
{
    SimSession session(Scaled());
    ASSERT_EQ(session.Send("SHA\r"), ":");
    TunerProfileSetting profile;
    profile.Distance = 40;
    profile.Wait = 20;
    profile.DC = 128000;  // its own deceleration, which the clean-up undoes
    const auto arrays =
        RecordTestMove(session, TuningProgramBuilder::BuildProfileResponse({}, profile), 150);
    for (const auto& values : arrays)
        ASSERT_EQ(values.size(), 150u);
    const std::vector<double>& reference = arrays[0];
    // 50 ms at rest (26 values), then the moves to 40 and back, each ending on its target and
    // resting there for the program's 20 ms wait before the next begins.
    const int still = StillAtStart(reference);
    EXPECT_GE(still, 25);
    EXPECT_LE(still, 28);
    int direction = 1, ends = 0, resting = 0;
    for (std::size_t j = still; j < reference.size(); ++j) {
        const double change = reference[j] - reference[j - 1];
        ASSERT_GE(reference[j], 0) << j;
        ASSERT_LE(reference[j], 40) << j;
        if (change == 0) {
            ++resting;
            continue;
        }
        if (change * direction < 0) {
            ASSERT_EQ(reference[j - 1], direction > 0 ? 40 : 0) << "a move ends on its target";
            EXPECT_GE(resting, 9) << "then it rests for the wait, " << j;
            direction = -direction;
            ++ends;
        }
        resting = 0;
    }
    EXPECT_GE(ends, 2);
    // The error is the reference less the position at every sample.
    for (std::size_t j = 0; j < reference.size(); ++j)
        ASSERT_EQ(arrays[2][j], reference[j] - arrays[1][j]) << j;
    EXPECT_EQ(Value(session, "MG_DCA"), 256000);
    EXPECT_EQ(session.Send("LV\r"), ":");
}

TEST(TemplateRun, SineResponseRecordsTheAxisGoingRoundTheCircle)
{
    SimSession session(Scaled());
    ASSERT_EQ(session.Send("SHA\r"), ":");
    const std::string speed = session.Send("MG_VSS\r");
    TunerProfileSetting profile;
    profile.SinAmp = 500;
    profile.SinFreq = 20;
    profile.SinCycle = 10;
    const auto arrays =
        RecordTestMove(session, TuningProgramBuilder::BuildSineResponse({}, profile), 200);
    for (const auto& values : arrays)
        ASSERT_EQ(values.size(), 200u);
    const std::vector<double>& reference = arrays[0];
    // The circle starts at 180 degrees from the axis' own position: the axis swings between
    // there and the amplitude on the far side, again and again. (Near 180 degrees the axis'
    // share of the path is flat: it leaves its start a few samples after the plane does.)
    const int still = StillAtStart(reference);
    EXPECT_GE(still, 25);
    EXPECT_LE(still, 40);
    int returns = 0;
    bool far = false;
    for (double value : reference) {
        ASSERT_GE(value, -1);
        ASSERT_LE(value, 501);
        if (value > 475) far = true;
        if (far && value < 25) {
            ++returns;
            far = false;
        }
    }
    EXPECT_GE(returns, 2);
    EXPECT_EQ(session.Send("MG_VSS\r"), speed) << "the clean-up restores VS";
    EXPECT_EQ(session.Send("LV\r"), ":");
}

}  // namespace

namespace {

// The run's own order after a Crossover search: its result seen, the search stopped and cleaned
// up, the arrays made, the position zeroed, the step's program downloaded and recorded, all
// within milliseconds of controller time, as when the controller runs at the clock's pace.
TEST(TemplateRun, StepResponseRightAfterACrossoverStepsTheReferenceByTheAmplitude)
{
    SimSession session;
    Download(session, TuningProgramBuilder::BuildCrossover(CrossoverAt(30), {}), kPacked);
    ASSERT_EQ(session.Send("SHA;REZZ=0;XQ\r"), ":::");
    int result = 0;
    for (int ms = 0; ms < 10000 && result == 0; ms += 5) {
        session.Advance(5);
        result = static_cast<int>(Value(session, "REZZ="));
    }
    ASSERT_EQ(result, 1);
    ASSERT_EQ(session.Send("ST;XQ#clean\r"), "::");
    session.Advance(5);
    const int count = 400;
    const std::string size = std::to_string(count);
    ASSERT_EQ(session.Send("DM A_[" + size + "],B_[" + size + "],C_[" + size + "],D_[" + size +
                           "];DPA=0\r"),
              "::");
    session.Advance(5);
    TunerProfileSetting profile;
    Download(session, TuningProgramBuilder::BuildStepResponse({}, profile), kPacked);
    session.Advance(5);
    ASSERT_EQ(session.Send("RA A_[],B_[],C_[],D_[];RD _RPA,_TPA,_TEA,_TTA;RC 1," + size + ";XQ\r"),
              "::::");
    session.Advance(2 * count);
    ASSERT_EQ(session.Send("RC?\r"), " 0\r\n:");
    std::vector<double> reference;
    session.controller.Transfers().Arrays().Values("A_", reference);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(count));
    std::vector<double> steps;
    for (std::size_t j = 1; j < reference.size(); ++j)
        if (reference[j] != reference[j - 1]) steps.push_back(reference[j] - reference[j - 1]);
    EXPECT_EQ(steps, (std::vector<double>{40, -40}));
    EXPECT_EQ(reference.front(), 0);
}

}  // namespace
