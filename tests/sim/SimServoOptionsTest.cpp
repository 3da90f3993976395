// The simulator's switches for the servo axes and programs: what each sets, the values refused,
// and a program file stored with CR line ends whatever its own.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/SimOptions.h"

using namespace ctlsim;

namespace {

// Feeds switches to the option parser and looks at the settings they leave, then at the text a
// program is stored as. The helper puts a valid --eth before each row, so that a refusal is due to
// the switch under test and not to a missing address. The error text is dropped.
bool Parse(std::vector<std::string> args, SimOptions& options)
{
    std::string error;
    args.insert(args.begin(), {"--eth", "127.0.0.2"});
    return ParseSimOptions(args, options, error);
}

TEST(SimServoOptions, SwitchesSetThePlantsAndLimits)
{
    SimOptions options;
    ASSERT_TRUE(Parse({"--plant", "B:4e6,0.1,2", "--freeze-axis", "C", "--reverse-offset", "A",
                       "--time-scale", "50", "--array-space", "200", "--demo-jog"},
                      options));
    // Plants are indexed from axis A at 0, so B is 1 and C is 2. The values are gain, friction and
    // viscous, in that order.
    const AxisPlant& b = options.Behaviour.Plants[1];
    EXPECT_DOUBLE_EQ(b.Gain, 4e6);
    EXPECT_DOUBLE_EQ(b.Friction, 0.1);
    EXPECT_DOUBLE_EQ(b.Viscous, 2);
    EXPECT_TRUE(options.Behaviour.Plants[2].Frozen);
    EXPECT_TRUE(options.Behaviour.Plants[0].ReverseOffset);
    EXPECT_FALSE(options.Behaviour.Plants[0].Frozen);
    EXPECT_EQ(options.Behaviour.TimeScale, 50u);
    EXPECT_EQ(options.ArraySpace, 200u);
    EXPECT_TRUE(options.Behaviour.DemoJog);
}

TEST(SimServoOptions, BadValuesAreRefused)
{
    // Among the refused are a plant without friction, an axis letter I, a negative friction and a
    // lower-case axis.
    const std::vector<std::vector<std::string>> rows = {
        {"--plant", "A:1e6"},         {"--plant", "I:1e6,0.05"}, {"--plant", "A:x,0.05"},
        {"--plant", "A:1e6,-1"},      {"--freeze-axis", "AB"},   {"--reverse-offset", "a"},
        {"--time-scale", "0"},        {"--time-scale", "1001"},  {"--array-space", "0"},
        {"--array-space", "2000000"}, {"--program", ""},
    };
    for (const auto& row : rows) {
        SimOptions options;
        EXPECT_FALSE(Parse(row, options)) << row[0] << " " << row[1];
    }
}

TEST(SimServoOptions, ProgramFilesAreStoredWithCarriageReturns)
{
    // CR LF counts as one line end, and a last line without one gets a CR.
    EXPECT_EQ(StoredProgramText("#A\r\nx=1\r\nEN"), "#A\rx=1\rEN\r");
    // An empty line stays as a CR of its own.
    EXPECT_EQ(StoredProgramText("#A\nx=1\n\nEN\n"), "#A\rx=1\r\rEN\r");
    EXPECT_EQ(StoredProgramText(""), "");
}

}  // namespace
