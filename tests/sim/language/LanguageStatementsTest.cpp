// Statements of the controller language typed by a peer: assignments and queries of variables
// and array elements, expressions, reply formats, "DM"/"DA", and starting and stopping the
// stored program.

#include <string>

#include <gtest/gtest.h>

#include "sim/language/ArrayStore.h"
#include "tests/sim/language/SimSession.h"

using simtest::SimSession;

namespace {

// Sends typed statements to a simulated controller and compares each reply byte for byte, prompt
// included. A test builds one session and hands it a table of rows, so variables, arrays, formats
// and the running thread carry over from row to row. Order therefore matters: many rows only make
// sense after the ones above them, and a row inserted in the middle can change later answers. A
// colon ends an accepted statement and a question mark stands for a refused one.
struct StatementCase {
    const char* Bytes;
    const char* Reply;
};

// Each row is sent to the same controller, in order.
void ExpectReplies(SimSession& session, const std::vector<StatementCase>& rows)
{
    for (const StatementCase& row : rows)
        EXPECT_EQ(session.Send(row.Bytes), row.Reply) << row.Bytes;
}

// Five assignments on one line give five colons, one for each statement. VD = VD + DP is refused
// while VD does not exist and works once it is 0, giving 0 + 1 = 1.
TEST(LanguageStatements, VariablesAssignmentsAndQueries)
{
    SimSession session;
    ExpectReplies(session, {
                               {"speed=100\r", ":"},
                               {"speed=\r", " 100.0000\r\n:"},
                               {"MG speed\r", " 100.0000\r\n:"},
                               // Names that begin like commands are variables before '='.
                               {"DP=1;PF=2;CF=100;AMP=1000;RD=10\r", ":::::"},
                               {"VD = VD + DP\r", "?"},
                               {"VD=0\r", ":"},
                               {"VD = VD + DP\r", ":"},
                               {"MG VD,AMP,RD\r", " 1.0000 1000.0000 10.0000\r\n:"},
                               // Case matters: "no" is a variable of its own.
                               {"no=3\r", ":"},
                               {"MG no\r", " 3.0000\r\n:"},
                               {"undefined=\r", "?"},
                               {"toolongname=1\r", "?"},
                           });
}

TEST(LanguageStatements, Expressions)
{
    SimSession session;
    session.Send("a=50;b=7;c=7\r");
    // Equal operators group from the left: 10-4-3 is 3 and 8/4/2 is 1. Comparisons bind tighter
    // than & and |: a-1<50|b<>c is 1 or 0, hence 1, while plain left-to-right reading would end in
    // 7<>7 and give 0. The cosine of 60 being 0.5 shows that angles are in degrees.
    const std::vector<StatementCase> rows = {
        {"MG 2+3*4\r", " 14.0000\r\n:"},
        {"MG (2+3)*4\r", " 20.0000\r\n:"},
        {"MG -a+2\r", "-48.0000\r\n:"},
        {"MG 10-4-3\r", " 3.0000\r\n:"},
        {"MG 8/4/2\r", " 1.0000\r\n:"},
        {"MG (a<100)&(b>=c)\r", " 1.0000\r\n:"},
        {"MG a<100&b>c\r", " 0.0000\r\n:"},
        {"MG a-1<50|b<>c\r", " 1.0000\r\n:"},
        {"MG @COS[60]\r", " 0.5000\r\n:"},
        {"MG @SIN[-90]\r", "-1.0000\r\n:"},
        {"MG @INT[2.75]\r", " 2.0000\r\n:"},
        {"MG .03*100\r", " 3.0000\r\n:"},
        {"MG 1/0\r", "?"},
        {"MG (1+2\r", "?"},
        {"MG 1+\r", "?"},
    };
    ExpectReplies(session, rows);
}

// VF 6.2 asks for six integer digits and two decimals. Leading zeros stay hidden until LZ 0, after
// which -3 prints as -000003.00. The last two rows are values out of range, which are refused.
TEST(LanguageStatements, ReplyFormats)
{
    SimSession session;
    ExpectReplies(session, {
                               {"x=-3\r", ":"},
                               {"VF 6.2\r", ":"},
                               {"x=\r", "-3.00\r\n:"},
                               {"LZ 0\r", ":"},
                               {"x=\r", "-000003.00\r\n:"},
                               {"VF 11.0\r", "?"},
                               {"LZ 2\r", "?"},
                           });
}

// ER the variable and ER[] the array live apart: ER[2] becomes 5*2 = 10, and the sum with ER is
// 15. Indices run from 0 to size - 1, so ER[3] fails while the size is 3. DA with brackets frees
// only the array, and the variable still answers 5 until DA ER removes it.
TEST(LanguageStatements, ArraysDimensionElementsAndDeallocate)
{
    SimSession session;
    ExpectReplies(session, {
                               {"DM ER[3]\r", ":"},
                               // A variable and an array may share a name.
                               {"ER=5;ER[2]=ER*2\r", "::"},
                               {"ER[2]=\r", " 10.0000\r\n:"},
                               {"MG ER[1+1]+ER\r", " 15.0000\r\n:"},
                               {"ER[3]=1\r", "?"},
                               {"ER[-1]=\r", "?"},
                               // Dimensioned again: the new size, the values cleared.
                               {"DM ER[5]\r", ":"},
                               {"ER[4]=\r", " 0.0000\r\n:"},
                               {"LA\r", " ER[5]\r\n:"},
                               // Names that do not exist are no error.
                               {"DA NONE[],nothing\r", ":"},
                               {"DA ER[]\r", ":"},
                               {"ER[0]=\r", "?"},
                               {"ER=\r", " 5.0000\r\n:"},
                               {"DA ER\r", ":"},
                               {"ER=\r", "?"},
                               {"DA 1X\r", "?"},
                           });
}

// The strings behind c_str() are temporaries that live until the ExpectReplies call ends, so these
// rows must stay inside the call; moved to a named vector they would leave dangling pointers.
TEST(LanguageStatements, ArraySpaceIsBounded)
{
    SimSession session;
    // A takes the whole space, so B[1] is refused; shrinking A by one element leaves room for
    // exactly that array, and MG_DM then reports 0 free.
    const std::size_t space = ctlsim::kDefaultArraySpace;
    ExpectReplies(session, {
                               {("DM A[" + std::to_string(space) + "]\r").c_str(), ":"},
                               {"DM B[1]\r", "?"},
                               // Re-dimensioning gives the old elements back first.
                               {("DM A[" + std::to_string(space - 1) + "]\r").c_str(), ":"},
                               {"DM B[1]\r", ":"},
                               {"MG_DM\r", " 0.0000\r\n:"},
                           });
}

TEST(LanguageStatements, ProgramRunsUntilStoppedOrHalted)
{
    SimSession session;
    EXPECT_EQ(session.Send("XQ\r"), "?");  // nothing stored
    // The program loops forever at #LOOP, so a reading of -1 can only come from HX or ST. STA
    // stops one axis and leaves the thread running, while ST without an axis ends it too.
    session.controller.Transfers().SetProgram("#START\rWT 10\r#LOOP\rJP #LOOP\r");
    ExpectReplies(session, {
                               {"XQ #NONE\r", "?"},
                               {"XQ #LOOP\r", ":"},
                               {"MG_XQ0>=0\r", " 1.0000\r\n:"},
                               {"HX\r", ":"},
                               {"MG_XQ0\r", "-1.0000\r\n:"},
                               {"XQ#START,0\r", ":"},
                               {"MG_XQ\r", " 0.0000\r\n:"},
                               {"STA\r", ":"},
                               {"MG_XQ\r", " 0.0000\r\n:"},
                               {"ST\r", ":"},
                               {"MG_XQ\r", "-1.0000\r\n:"},
                           });
}

}  // namespace
