/*
 * Tests how the checker turns the pieces of a split line into statements, tokens and messages. The
 * table tests render the result as text and compare it with a row, which keeps many cases
 * readable; the later tests look at token columns, at input from two lines and at a checker
 * without a device. Tokenize fills the statement list it is given and returns the messages
 * separately.
 */
#include <gtest/gtest.h>

#include "LanguageFixture.h"

namespace {

// One input line with its expected rendering. Statements are parted by "||", and each begins with
// a digit, 1 in the rows that report nothing. A "!" follows a token that was left unfinished or is
// too long, such as a string without its closing quote.
struct TokenizerRow {
    const char* line;
    const char* statements;
    const char* messages;
};

void ExpectTokenized(const SyntaxChecker& checker, const TokenizerRow& row)
{
    SCOPED_TRACE(row.line);
    SyntaxStatementList statements;
    const SyntaxMessageList messages =
        checker.Tokenize(statements, SplitLineTokens(0, QString::fromLatin1(row.line)));
    EXPECT_EQ(RenderStatements(statements), QString::fromLatin1(row.statements));
    // An empty expected text is a check too: the row then demands that no message is reported.
    EXPECT_EQ(RenderMessages(messages), QString::fromLatin1(row.messages));
}

TEST(Tokenizer, StatementsCommentsStringsAndNumbers)
{
    // A minus joins the number at the start of a line, after = and after an opening parenthesis,
    // but stays a separate token after a variable, after % or before a space. A comment opened by
    // ' or NO stops at the semicolon, which becomes a statement of its own, while REM runs through
    // it to the end of the line. Within a statement, as in X='a, the apostrophe is an ordinary
    // character.
    const TokenizerRow rows[] = {
        {"A=1;B=2", "1: V:A '=' Nm:1 ';' || 1: V:B '=' Nm:2 EOL", ""},
        {"   ", "1: '   ' EOL", ""},
        {"", "1: EOL", ""},
        {"X=-5", "1: V:X '=' Nm:-5 EOL", ""},
        {"X=Y-5", "1: V:X '=' V:Y '-' Nm:5 EOL", ""},
        {"X=(-5)", "1: V:X '=' '(' Nm:-5 ')' EOL", ""},
        {"X=5%-2", "1: V:X '=' Nm:5 '%' '-' Nm:2 EOL", ""},
        {"X= - 5", "1: V:X '=' ' ' '-' ' ' Nm:5 EOL", ""},
        {"-5", "1: Nm:-5 EOL", ""},
        {"12.5", "1: Nm:12.5 EOL", ""},
        {"12.", "1: Nm:12 '.' EOL", ""},
        {"99999999999999999999", "1: V:99999999999999999999 EOL", ""},
        {"' note; X=1", "1: Cm:' note || 1: ';' || 1: ' ' V:X '=' Nm:1 EOL", ""},
        {"REM a;b", "1: Cm:REM a;b", ""},
        {"REMARK", "1: Cm:REMARK", ""},
        {"X=1;REM a", "1: V:X '=' Nm:1 ';' || 1: Cm:REM a", ""},
        {" NO x;Y=1", "1: ' ' Cm:NO x || 1: ';' || 1: V:Y '=' Nm:1 EOL", ""},
        {"X=NOW", "1: V:X '=' V:NOW EOL", ""},
        {"X='a", "1: V:X '=' ''' V:a EOL", ""},
        {"\"abc", "0: St:\"abc!", "(2,0,Missing closing quote before end of line)"},
        {"\"a;b\";C", "1: St:\"a;b\" ';' || 1: V:C EOL", ""},
        {"A\tB", "1: V:A '\t' V:B EOL", ""},
    };
    const SyntaxChecker checker = FixtureChecker();
    for (const TokenizerRow& row : rows) {
        ExpectTokenized(checker, row);
    }
}

TEST(Tokenizer, LabelsFunctionsDesignatorsAndKeywords)
{
    // A label may have 8 characters including the #, so #ABCDEFG passes and #ABCDEFGH does not. A
    // designator takes one letter after the ~, so ~ab leaves b as a word of its own, whereas
    // ENDIFX is not split at the keyword inside it.
    const TokenizerRow rows[] = {
        {"#", "0: Lb:#! EOL", "(2,0,Missing label body)"},
        {"# A", "0: Lb:#! ' ' V:A EOL", "(2,0,Missing label body)"},
        {"#ABCDEFG", "1: Lb:#ABCDEFG EOL", ""},
        {"#ABCDEFGH", "0: Lb:#ABCDEFGH! EOL", "(2,0,Label is too long)"},
        {"#AUTO", "1: Au:#AUTO EOL", ""},
        {"JS #AUTO", "1: Kw:JS ' ' Au:#AUTO EOL", ""},
        {"X=@ABS[Y]", "1: V:X '=' Fn:@ABS '[' V:Y ']' EOL", ""},
        {"@XYZ", "0: Fn:@! V:XYZ EOL", "(2,0,Invalid Function Name)"},
        {"X=@", "0: V:X '=' Fn:@! EOL", "(2,2,Invalid Function Name)"},
        {"~a", "1: Ds:~a EOL", ""},
        {"~ab", "1: Ds:~a V:b EOL", ""},
        {"~x", "0: Ds:~ V:x EOL", "(2,0,Invalid keyword combination)"},
        {"^c", "1: Kw:^c EOL", ""},
        {"IF (X>5)", "1: Kw:IF ' ' '(' V:X '>' Nm:5 ')' EOL", ""},
        {"ENDIFX", "1: V:ENDIFX EOL", ""},
    };
    const SyntaxChecker checker = FixtureChecker();
    for (const TokenizerRow& row : rows) {
        ExpectTokenized(checker, row);
    }
}

TEST(Tokenizer, CommandAndOperandWordsAgainstTheControllerLimits)
{
    // The limits show in neighbouring rows: D is accepted as an axis and E is not, thread 3 passes
    // and 5 fails, and EHB passes while EHC fails. A number such as the 9 in DO9 or TH9 is instead
    // split off as a plain number without a message. The second number of a message is 0 when the
    // word concerned opens the line and 2 when it follows "X=".
    const TokenizerRow rows[] = {
        {"BG", "1: Op:BG EOL", ""},
        {"SPD", "1: Op:SP Ds:D EOL", ""},
        {"SPE=1", "0: Op:SP Ds:E '=' Nm:1 EOL", "(1,0,Axis out of range)"},
        {"SPd", "1: Op:SP V:d EOL", ""},
        {"SPDE", "1: Op:SP V:DE EOL", ""},
        {"SPX=5", "1: V:SPX '=' Nm:5 EOL", ""},
        {"SP*=100", "1: Op:SP '*' '=' Nm:100 EOL", ""},
        {"SPC=100,200", "1: Op:SP Ds:C '=' Nm:100 ',' Nm:200 EOL", ""},
        {"BGA", "1: Op:BG Ds:A EOL", ""},
        {"DO8", "1: Op:DO V:8 EOL", ""},
        {"DO9", "1: Op:DO Nm:9 EOL", ""},
        {"TH3", "1: Op:TH V:3 EOL", ""},
        {"TH5", "0: Op:TH V:5 EOL", "(2,0,Thread handle out of range)"},
        {"TH9", "1: Op:TH Nm:9 EOL", ""},
        {"EHB", "1: Op:EH V:B EOL", ""},
        {"EHC", "0: Op:EH V:C EOL", "(2,0,Ethernet handle out of range)"},
        {"NW050", "1: Op:NW V:050 EOL", ""},
        {"NW101", "1: Op:NW Nm:101 EOL", ""},
        {"WT5", "1: Op:WT Nm:5 EOL", ""},
        {"PL3", "1: Op:PL V:3 EOL", ""},
        {"PLB2", "1: Op:PL V:B2 EOL", ""},
        {"PLE2", "1: Op:PL V:E2 EOL", "(1,0,Axis out of range)"},
        {"PLB02", "1: Op:PL V:B02 EOL", ""},
        {"RPA", "0: V:RPA EOL", "(2,0,Invalid location for read-only system operand)"},
        {"ABC=5", "0: Op:AB V:C '=' Nm:5 EOL", "(2,0,Not a valid operator destinator)"},
        {"abc", "1: V:abc EOL", ""},
        {"S", "1: V:S EOL", ""},
        {"_TP", "0: V:_TP EOL", "(2,0,Invalid location for read-only system operand)"},
        {"X=_TP", "1: V:X '=' Od:_TP EOL", ""},
        {"X=_TPC", "1: V:X '=' Od:_TP V:C EOL", ""},
        {"X=_TPE", "0: V:X '=' Od:_TP V:E EOL", "(1,2,Axis out of range)"},
        {"X=_TPZ", "0: V:X '=' Od:_TP V:Z EOL", "(2,2,Invalid operand designator)"},
        {"X=_TH5", "0: V:X '=' Od:_TH V:5 EOL", "(2,2,Thread handle out of range)"},
        {"X=_AN3", "1: V:X '=' Od:_AN V:3 EOL", ""},
        {"X=_AN9", "0: V:X '=' Od:_AN V:9 EOL", "(2,2,Invalid operand designator)"},
    };
    // One checker serves all rows, so a row's result must not depend on the rows before it.
    const SyntaxChecker checker = FixtureChecker();
    for (const TokenizerRow& row : rows) {
        ExpectTokenized(checker, row);
    }
}

TEST(Tokenizer, SplitWordsKeepTheirColumns)
{
    const SyntaxChecker checker = FixtureChecker();
    SyntaxStatementList statements;
    // The line number 3 is passed in only to see it come back on a token that was split off, not
    // just on whole pieces.
    checker.Tokenize(statements, SplitLineTokens(3, QStringLiteral("~ab SPC=1")));
    ASSERT_EQ(statements.size(), 1);
    const SyntaxTokenList& tokens = statements.first().tokens;
    ASSERT_GE(tokens.size(), 2);
    EXPECT_EQ(tokens.at(0).start, 0);
    EXPECT_EQ(tokens.at(0).end, 1);
    EXPECT_EQ(tokens.at(1).text, QStringLiteral("b"));
    // In ~ab the designator covers columns 0 to 1, so the rest must start at 2 and not at the
    // start of the original word.
    EXPECT_EQ(tokens.at(1).start, 2);
    EXPECT_EQ(tokens.at(1).line, 3);

    // Clearing ends the life of the tokens that the reference above points to, so the second half
    // binds a new one after tokenizing.
    statements.clear();
    checker.Tokenize(statements, SplitLineTokens(0, QStringLiteral("SPC=1")));
    const SyntaxTokenList& split = statements.first().tokens;
    EXPECT_EQ(split.at(0).end, 1);
    EXPECT_EQ(split.at(1).start, 2);
    // The entry belongs to the two-letter command alone; the axis letter C, split off at column 2,
    // is not part of its pattern.
    EXPECT_EQ(split.at(0).entry->pattern, QStringLiteral("SP"));
}

TEST(Tokenizer, PiecesOfTwoLinesGiveSeparateStatements)
{
    const SyntaxChecker checker = FixtureChecker();
    SyntaxTokenList pieces = SplitLineTokens(0, QStringLiteral("A=1"));
    // With the end-of-line piece gone, only the change of line number can separate A=1 from B=2;
    // the first statement therefore renders without EOL.
    pieces.removeLast();  // no end-of-line piece between the lines
    pieces += SplitLineTokens(1, QStringLiteral("B=2"));
    SyntaxStatementList statements;
    checker.Tokenize(statements, pieces);
    EXPECT_EQ(RenderStatements(statements),
              QStringLiteral("1: V:A '=' Nm:1 || 1: V:B '=' Nm:2 EOL"));
}

TEST(Tokenizer, WithoutADeviceNoWordIsACommand)
{
    // A default-constructed checker has no command names, so SP stays a variable, while the number
    // is still recognised.
    const SyntaxChecker checker;
    SyntaxStatementList statements;
    checker.Tokenize(statements, SplitLineTokens(0, QStringLiteral("SP 100")));
    EXPECT_EQ(RenderStatements(statements), QStringLiteral("1: V:SP ' ' Nm:100 EOL"));
}

}  // namespace
