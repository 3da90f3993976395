// Recording into arrays in controller time: the period of "RC k,n", exactly n values, the
// commanded reference sample by sample, the raw output, and the refusals.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/language/SimSession.h"

using simtest::SimSession;

namespace {

std::vector<double> ArrayOf(SimSession& session, const std::string& name)
{
    std::vector<double> values;
    session.controller.Transfers().Arrays().Values(name, values);
    return values;
}

TEST(Recording, TakesExactlyCountValuesAtThePeriod)
{
    SimSession session;
    ASSERT_EQ(session.Send("DM A_[12],B_[12];RA A_[],B_[];RD _RPA,_TTA\r"), ":::");
    // A jog of exactly 7 counts a sample at TM 1000, at full speed from the first sample.
    ASSERT_EQ(session.Send("SHA;DPA=0;ACA=100000000;JGA=7168;BGA\r"), ":::::");
    session.Advance(5);
    ASSERT_EQ(session.Send("RC 1,10;RC?\r"), ": 1\r\n:");
    session.Advance(50);
    EXPECT_EQ(session.Send("RC?;MG_RD\r"), " 0\r\n: 10.0000\r\n:");
    const std::vector<double> reference = ArrayOf(session, "A_");
    ASSERT_EQ(reference.size(), 12u);
    // Every second sample (k 1 on a power-of-two model): 14 counts apart, the rest untouched.
    for (std::size_t j = 1; j < 10; ++j)
        EXPECT_DOUBLE_EQ(reference[j] - reference[j - 1], 14) << j;
    EXPECT_EQ(reference[10], 0);
    EXPECT_EQ(reference[11], 0);
    // The output is recorded raw (32767 = 10 V): whole numbers.
    for (double output : ArrayOf(session, "B_"))
        EXPECT_EQ(output, static_cast<double>(static_cast<long>(output)));
    EXPECT_EQ(session.Send("ST\r"), ":");
}

TEST(Recording, RefusesWhatItCannotRecord)
{
    SimSession session;
    ASSERT_EQ(session.Send("DM A_[4],B_[4]\r"), ":");
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"RA A_\r", "?"},
        {"RD _XXA\r", "?"},
        {"RA A_[];RD _TPA\r", "::"},
        {"RC 1,5\r", "?"},  // the array is shorter
        {"RA A_[],B_[]\r", ":"},
        {"RC 1,4\r", "?"},  // two arrays, one operand
        {"RD _TPA,_TEA\r", ":"},
        {"RC 111111111111111111111111111111111111111111111111111111111111,4\r",
         "?"},  // no integer form
        {"RC 1,111111111111111111111111111111111111111111111111111111111111\r", "?"},
        {"RC 1,4\r", ":"},
        {"RC0;RC?\r", ": 0\r\n:"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(session.Send(row.first), row.second) << row.first;
}

}  // namespace
