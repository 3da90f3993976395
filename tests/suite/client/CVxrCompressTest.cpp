/*
 * Checks how CVxrCompress fits a program into a given number of lines and columns, what it reports
 * through its message signal and when it gives up. Most cases are rows of a table: a parameterised
 * test hands each row to RunCompress, which builds a fresh compressor, connects to the signal
 * before compressing and returns lines, messages and the failed flag as plain standard types. A
 * program that fits comes back line by line; one that does not is packed statement by statement
 * with a warning. The remaining tests call Tokenize and the settings directly.
 */
#include "client/transfer/CVxrCompress.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

namespace {

QString L1(const char* text)
{
    return QString::fromLatin1(text);
}

struct Message {
    // Counts from zero. Messages about the program as a whole use 0 as well, so 0 does not always
    // point at the first line.
    int line;
    std::string text;
    bool operator==(const Message& other) const { return line == other.line && text == other.text; }
};

// GoogleTest finds this by argument type when it prints a failed comparison; it has to stay in the
// namespace of Message.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << "(" << m.line << ", \"" << m.text << "\")";
}

struct CompressResult {
    std::vector<std::string> lines;
    std::vector<Message> messages;
    // Needed beside the lines, because an empty or blank program also gives no lines and yet has
    // not failed.
    bool failed;
};

// A row may leave out trailing values: {} means 100 lines by 40 columns, and {2, 40} keeps both
// switches off.
struct Limits {
    int maxLines = 100;
    int maxColumns = 40;
    bool tick = false;
    bool disabledByPreferences = false;
};

CompressResult RunCompress(const Limits& limits, const std::string& program)
{
    CVxrCompress compressor(limits.maxLines, limits.maxColumns, 3);
    compressor.tickContinuation = limits.tick;
    compressor.disabledByPreferences = limits.disabledByPreferences;
    CompressResult result;
    // Connected before Compress() runs, since the messages are sent during that call. The lambda
    // writes into a local, which works because the compressor does not live longer than this
    // function.
    QObject::connect(&compressor, &CVxrCompress::FireErroMessage,
                     [&result](int line, int column, const QString& text) {
                         // The column is checked here for all messages and then dropped, so the
                         // table rows need not repeat it.
                         EXPECT_EQ(column, 0);
                         result.messages.push_back({line, text.toLatin1().toStdString()});
                     });
    for (const QString& line : compressor.Compress(QString::fromLatin1(program.c_str())))
        result.lines.push_back(line.toLatin1().toStdString());
    // Read after the loop above has run Compress(); before that call the flag says nothing about
    // this program.
    result.failed = compressor.failed;
    return result;
}

std::string Repeat(char c, int count)
{
    return std::string(static_cast<size_t>(count), c);
}

// The name gives columns by lines. The text quotes the limits that were set, not the number of
// lines produced.
const std::string kWarning40x1 =
    "Compression warning. The program has been modified to fit in 1 lines by 40 columns (check LS).";
const std::string kWarning40x2 =
    "Compression warning. The program has been modified to fit in 2 lines by 40 columns (check LS).";

struct CompressCase {
    const char* name;
    Limits limits;
    std::string program;
    std::vector<std::string> lines;
    std::vector<Message> messages;
    bool failed;
};

// Prints the name of a row; without it GoogleTest would show the raw bytes of the whole struct.
std::ostream& operator<<(std::ostream& out, const CompressCase& c)
{
    return out << c.name;
}

class CompressTable : public ::testing::TestWithParam<CompressCase>
{};

TEST_P(CompressTable, GivesTheExpectedLinesAndMessages)
{
    const CompressCase& c = GetParam();
    const CompressResult result = RunCompress(c.limits, c.program);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.failed, c.failed);
}

// 45 characters without a semicolon, so there is no statement border at which a limit of 40
// columns could break it.
const std::string kLine45 = "A=" + Repeat('1', 43);
// 60 characters. With tick continuation the first line takes 38 of them, and the tick and the
// carriage return fill it up to 40 columns; the other 22 go on a second line.
const std::string kLine60 = "A=" + Repeat('1', 58);

// The carriage return counts as a column: 40 letters with it exceed a limit of 40, while B=1234567
// with it just fills a limit of 10. Line numbers in messages count from zero over the program as
// given, whereas the total of 3 lines in the REM case leaves the REM line out. Labels are compared
// by the seven characters after the #, so #ABCDEFGH, #ABCDEFGX and #ABCDEFG are equal and #ABCDEF
// is not.
INSTANTIATE_TEST_SUITE_P(
    Programs, CompressTable,
    ::testing::Values(
        CompressCase{"FittingProgramComesBackLineForLine",
                     {},
                     "A=1\r\n\r\nREM note\r\n  B=2 \t\r\n\tC=3\r\n#L1 \r\n\r\n  \r\n",
                     {"A=1\r", "'\r", "  B=2\r", " C=3\r", "#L1\r"},
                     {},
                     false},
        CompressCase{"LineEndsOfEveryKindSplitLines",
                     {},
                     "A=1\nB=2\rC=3\r\nD=4",
                     {"A=1\r", "B=2\r", "C=3\r", "D=4\r"},
                     {},
                     false},
        CompressCase{
            "TabsStayWhenTheLineHoldsATick", {}, "MG\t\"a`b\"", {"MG\t\"a`b\"\r"}, {}, false},
        CompressCase{"EmptyProgram", {}, "", {}, {}, false},
        CompressCase{"BlankProgram", {}, "  \r\n\t\r\n\r\n", {}, {}, false},
        CompressCase{"DisableByRemOnAFittingProgramOnlyDisappears",
                     {},
                     "REM DISABLE COMPRESSION\rA=1",
                     {"A=1\r"},
                     {},
                     false},
        CompressCase{
            "DisableByRemOnAProgramThatDoesNotFit",
            {2, 40},
            "REM DISABLE COMPRESSION\rA=1\rB=2\r" + Repeat('C', 40),
            {},
            {{0,
              "Compression disabled by REM. Program require compression to fit into 2 lines by 40 columns."},
             {0, "Exceed maximum column 40 at line(s) 3."},
             {0, "Exceed maximum line 2 with total of 3 line(s)."}},
            true},
        CompressCase{"DisableByRemOnTheSecondLineIsAnOrdinaryRem",
                     {2, 40},
                     "A=1\rREM DISABLE COMPRESSION\rB=2\rC=3",
                     {"A=1;B=2;C=3\r"},
                     {{0, kWarning40x2}},
                     false},
        CompressCase{
            "DisabledByPreferences",
            {100, 40, false, true},
            "A=1\r" + Repeat('B', 41) + "\rC=2\r" + Repeat('D', 40),
            {},
            {{0,
              "Compression disabled by preferences. Program require compression to fit into 100 lines by 40 columns."},
             {0, "Exceed maximum column 40 at line(s) 1, 3."}},
            true},
        CompressCase{"BackslashInQuotesOnTheFirstLine",
                     {},
                     "MG \"a\\b\"\rA=1\rB=\\",
                     {},
                     {{0, "Invalid character \\ detected at line 0. Use {^92} in MG commands."}},
                     true},
        CompressCase{"BackslashEndsTheCompressionBeforeLaterLabels",
                     {},
                     "#A\rX=1\\\r#A",
                     {},
                     {{1, "Invalid character \\ detected at line 1. Use {^92} in MG commands."}},
                     true},
        CompressCase{"LabelsEqualInSevenCharactersAreDuplicates",
                     {},
                     "#ABCDEFGH\rA=1\r  #ABCDEFGX;B=2\r#ABCDEFG\r#ABCDEF",
                     {},
                     {{0, "Duplicated label detected at line 0 and line 2."},
                      {0, "Duplicated label detected at line 0 and line 3."},
                      {2, "Duplicated label detected at line 2 and line 3."}},
                     true},
        CompressCase{"LabelWithMoreStatementsEqualsLabelAlone",
                     {},
                     "#LOOP;A=1\r#LOOP",
                     {},
                     {{0, "Duplicated label detected at line 0 and line 1."}},
                     true},
        CompressCase{"PackingRemovesEveryBlankInsideQuotesToo",
                     {1, 40},
                     "A = 1 ; B = 2\r  MG \"a b\" ; C = 3\r' comment",
                     {"A=1;B=2;MG\"ab\";C=3\r"},
                     {{0, kWarning40x1}},
                     false},
        CompressCase{"SemicolonInsideQuotesDoesNotEndAStatement",
                     {1, 40},
                     "MG \"x; y\"\rB=1",
                     {"MG\"x;y\";B=1\r"},
                     {{0, kWarning40x1}},
                     false},
        CompressCase{"CdStatementKeepsItsFirstThreeCharacters",
                     {1, 40},
                     "CD X = 1 , 2\rA = 1",
                     {"CD X=1,2;A=1\r"},
                     {{0, kWarning40x1}},
                     false},
        CompressCase{"CommentsGoOnlyWhenNoIsAWordOfItsOwn",
                     {1, 40},
                     "NO comment\rNOTE=1;NO\rNO-dashed\r'quoted\rA=1;NO;B=2",
                     {"NOTE=1;A=1;B=2\r"},
                     {{0, kWarning40x1}},
                     false},
        CompressCase{
            "StatementTooLongWithoutTick",
            {100, 40},
            "B=1\r" + kLine45,
            {},
            {{1, "Exceed maximum column 40 at line 1."},
             {0, "Compression failed to modify the program to fit in 100 lines by 40 columns."}},
            true},
        CompressCase{
            "StatementSplitWithTickContinuation",
            {100, 40, true},
            kLine60,
            {kLine60.substr(0, 38) + "`\r", kLine60.substr(38) + "\r"},
            {{0,
              "Compression warning. The program has been modified to fit in 100 lines by 40 columns (check LS)."}},
            false},
        CompressCase{"LabelBeginsTheFirstPackedLineOnce",
                     {1, 40},
                     "#START\rA=1\rB=2",
                     {"#START;A=1;B=2\r"},
                     {{0, kWarning40x1}},
                     false},
        CompressCase{"LabelAlwaysBeginsANewLine",
                     {2, 40},
                     "A=1\r#L\rB=2",
                     {"A=1\r", "#L;B=2\r"},
                     {{0, kWarning40x2}},
                     false},
        CompressCase{
            "StatementThatDoesNotFitBesideOthersStartsANewLine",
            {3, 10},
            "A=1\rB=1234567\rC=1\rD=2",
            {"A=1\r", "B=1234567\r", "C=1;D=2\r"},
            {{0,
              "Compression warning. The program has been modified to fit in 3 lines by 10 columns (check LS)."}},
            false},
        CompressCase{
            "PackedProgramStillTooLong",
            {1, 10},
            "A=1234\rB=5678",
            {},
            {{0, "Compression failed to modify the program to fit in 1 lines by 10 columns."}},
            true}),
    [](const ::testing::TestParamInfo<CompressCase>& info) {
        // Becomes part of the test's name, so a row's name must be unique and made of letters,
        // digits and underscores.
        return std::string(info.param.name);
    });

TEST(CVxrCompressTokenize, SplitsLinesIntoStatementsKeepingBlanksAndSeparators)
{
    const QList<QStringList> result = CVxrCompress::Tokenize(L1(
        "A=1; B=2\r\n  MG \"a;b\";C=3\rNO x;D=4\r' all of it; still comment\rREM x;y\r\rE=5\r  \r\n"));
    // Each statement keeps its semicolon and its blanks, so joining the parts gives the line back.
    // Comments that begin with ' or NO are split at semicolons like code, but a REM line stays
    // whole. An empty line in the middle is kept as an empty list, which keeps the line numbers
    // right, while blank lines at the end are dropped.
    const QList<QStringList> expected{
        {L1("A=1;"), L1(" B=2")},
        {L1("  MG \"a;b\";"), L1("C=3")},
        {L1("NO x;"), L1("D=4")},
        {L1("' all of it;"), L1(" still comment")},
        {L1("REM x;y")},
        {},
        {L1("E=5")},
    };
    EXPECT_EQ(result, expected);
}

// Semicolons inside quotes do not separate. With the closing quote absent that holds to the end of
// the line, so C=1 stays in the same statement.
TEST(CVxrCompressTokenize, UnclosedQuoteRunsToTheEndOfTheLine)
{
    EXPECT_EQ(CVxrCompress::Tokenize(L1("MG \"a;b;C=1")), QList<QStringList>{{L1("MG \"a;b;C=1")}});
}

TEST(CVxrCompressSettings, CopiesCarryTheSettingsButNotTheResult)
{
    CVxrCompress original(7, 50, 2);
    original.tickContinuation = true;
    original.disabledByPreferences = true;
    original.Compress(L1("A=1"));
    // Compression is disabled by preferences, yet "A=1" fits without it, so this counts as a
    // success.
    ASSERT_FALSE(original.failed);

    const CVxrCompress copy(original);
    EXPECT_EQ(copy.maxLines, 7);
    EXPECT_EQ(copy.maxColumns, 50);
    EXPECT_EQ(copy.option, 2);
    EXPECT_TRUE(copy.tickContinuation);
    EXPECT_TRUE(copy.disabledByPreferences);
    // The original has just succeeded, so the flag was not copied: a copy has compressed nothing
    // yet and starts out as failed.
    EXPECT_TRUE(copy.failed);

    CVxrCompress target(100, 40, 3);
    // A success first, so that the last check can tell an untouched flag from one that
    // CopySettings set back to failed.
    target.Compress(L1("B=1"));
    target.CopySettings(original);
    EXPECT_EQ(target.maxLines, 7);
    EXPECT_EQ(target.maxColumns, 50);
    EXPECT_EQ(target.option, 2);
    EXPECT_TRUE(target.tickContinuation);
    EXPECT_FALSE(target.failed);
}

// Both calls use the same object, the first with success. The second stops at the backslash and
// must not return the earlier line.
TEST(CVxrCompressSettings, AFailedCompressionLeavesNoLinesBehind)
{
    CVxrCompress compressor(1, 10, 3);
    EXPECT_EQ(compressor.Compress(L1("A=1\rB=2")), QStringList{L1("A=1;B=2\r")});
    EXPECT_TRUE(compressor.Compress(L1("A=1\\")).isEmpty());
    EXPECT_TRUE(compressor.failed);
}

// The tick and the carriage return take both columns, so a continued line has 2 - 2 = 0 characters
// left for the statement, and splitting it would never get any further.
TEST(CVxrCompressSettings, TinyColumnLimitWithTickFailsInsteadOfLoopingForever)
{
    const CompressResult result = RunCompress({100, 2, true}, "ABC=1\rB=2");
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.lines.empty());
}

}  // namespace
