// Thread 0 running stored programs in controller time: jumps, subroutines, nested IF/ELSE/ENDIF
// across lines and statements, waits, the "#CMDERR" trap and a failed statement stopping the
// thread with "TC1" and "MG_ED" telling why and where.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/language/SimSession.h"

using simtest::SimSession;

namespace {

// Lines joined with the carriage returns the program store keeps.
std::string Program(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r";
    return text;
}

// Runs the program from its start until it ends (at most a second of controller time).
void RunToEnd(SimSession& session, const std::string& program)
{
    session.controller.Transfers().SetProgram(program);
    ASSERT_EQ(session.Send("XQ\r"), ":");
    for (int ms = 0; ms < 1000 && session.Send("MG_XQ\r") != "-1.0000\r\n:"; ++ms)
        session.Advance(1);
    ASSERT_EQ(session.Send("MG_XQ\r"), "-1.0000\r\n:") << "the program did not end";
}

struct FlowCase {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Query;
    const char* Reply;
};

TEST(ProgramFlow, StatementsAndFlowAsTables)
{
    const std::vector<FlowCase> cases = {
        {"jump", {"x=1", "JP #SKIP", "x=2", "#SKIP", "EN"}, "x=\r", " 1.0000\r\n:"},
        {"conditional jump loops",
         {"n=0", "#LOOP", "n=n+1", "JP#LOOP,n<5", "EN"},
         "n=\r",
         " 5.0000\r\n:"},
        {"subroutine returns",
         {"x=0", "JS #ADD", "JS #ADD,x>100", "x=x*10", "EN", "#ADD", "x=x+1", "EN"},
         "x=\r",
         " 10.0000\r\n:"},
        {"packed IF with ELSE on one line",
         {"PF=1;IFPF=1;T=8;ELSE;T=9;ENDIF;EN"},
         "T=\r",
         " 8.0000\r\n:"},
        {"nested IF across lines",
         {"a=1;b=0", "IF (a=1)", "   IF (b=1)", "      r=1", "   ELSE", "      r=2", "   ENDIF",
          "ELSE", "   r=3", "ENDIF", "EN"},
         "r=\r",
         " 2.0000\r\n:"},
        {"false outer IF skips the inner ELSE",
         {"a=0;r=0", "IF a=1", "IF a=0;r=1;ELSE;r=2;ENDIF", "ELSE;r=r+5", "ENDIF", "EN"},
         "r=\r",
         " 5.0000\r\n:"},
        {"comments",
         {"' a comment", "NO comment", "REM remark", "NOTE=4", "EN"},
         "NOTE=\r",
         " 4.0000\r\n:"},
        {"ZS1 clears the stack so EN ends",
         {"JS#SUB", "x=99", "EN", "#SUB", "ZS1", "x=7", "EN"},
         "x=\r",
         " 7.0000\r\n:"},
        {"error trap",
         {"x=1", "y=nothere", "x=2", "EN", "#CMDERR", "x=x+10", "EN"},
         "x=\r",
         " 11.0000\r\n:"},
    };
    for (const FlowCase& row : cases) {
        SCOPED_TRACE(row.Name);
        SimSession session;
        RunToEnd(session, Program(row.Lines));
        EXPECT_EQ(session.Send(row.Query), row.Reply);
    }
}

TEST(ProgramFlow, FailedStatementStopsTheThreadAndTellsWhyAndWhere)
{
    SimSession session;
    RunToEnd(session, Program({"x=1", "#A", "x=2;y=undefined+1", "x=3"}));
    EXPECT_EQ(session.Send("x=\r"), " 2.0000\r\n:");
    EXPECT_EQ(session.Send("MG_ED\r"), " 2.0000\r\n:");
    EXPECT_EQ(session.Send("TC1\r"), " 9 Undefined variable or array\r\n:");
}

TEST(ProgramFlow, WaitBlocksTheThreadInControllerTime)
{
    SimSession session;
    // 100 ms at TM 1000 are 103 samples (1024 a second, rounded up).
    session.controller.Transfers().SetProgram(Program({"t0=TIME", "WT 100", "t1=TIME", "EN"}));
    ASSERT_EQ(session.Send("XQ\r"), ":");
    session.Advance(300);
    EXPECT_EQ(session.Send("MG t1-t0\r"), " 103.0000\r\n:");
}

TEST(ProgramFlow, AProgramThatStartsItselfAgainRunsOnFromItsStart)
{
    SimSession session;
    // "XQ" from the program parses the stored text anew; the thread must not go on in the
    // code it replaced.
    session.controller.Transfers().SetProgram(Program({"n=n+1", "IF n<3", "XQ", "ENDIF", "EN"}));
    ASSERT_EQ(session.Send("n=0\r"), ":");
    ASSERT_EQ(session.Send("XQ\r"), ":");
    session.Advance(100);
    EXPECT_EQ(session.Send("n=\r"), " 3.0000\r\n:");
    EXPECT_EQ(session.Send("MG_XQ\r"), "-1.0000\r\n:");
}

TEST(ProgramFlow, PeersAreServedWhileAProgramLoops)
{
    SimSession session;
    session.controller.Transfers().SetProgram(Program({"n=0", "#L;n=n+1;JP#L"}));
    ASSERT_EQ(session.Send("XQ\r"), ":");
    session.Advance(10);
    EXPECT_EQ(session.Send("MG n>100\r"), " 1.0000\r\n:");
    EXPECT_EQ(session.Send("ST\r"), ":");
    const std::string stopped = session.Send("n=\r");
    session.Advance(10);
    EXPECT_EQ(session.Send("n=\r"), stopped);
}

}  // namespace
