/*
 * Checks two parts of the syntax rules below the level of whole program lines. The first test
 * tokenizes short expressions and runs CheckArithmetic on a cursor, comparing the verdict, the
 * place where the cursor stops and the messages. The second group builds its token lists by hand
 * and runs the motion rule over them through CheckStatement, which also writes the statement's
 * status. Messages are rendered as (level,column,text) with columns counted from 0, and -1 is the
 * column of the end-of-line token.
 */
#include <gtest/gtest.h>

#include "LanguageFixture.h"

namespace {

// The statement of one tokenized line, for checks that start at a chosen token.
SyntaxStatement TokenizedStatement(const SyntaxChecker& checker, const QString& line)
{
    SyntaxStatementList statements;
    checker.Tokenize(statements, SplitLineTokens(0, line));
    return statements.value(0);
}

TEST(ExpressionCheck, ArithmeticOnTokenSequences)
{
    // A check that reads to the end leaves the cursor one past the end-of-line token: A+B*C has
    // five tokens, the end token is index 5, and the cursor stops at 6. A comma or = after a
    // complete value ends the expression without an error, so "A,B" passes with the cursor on
    // index 1. "-5" is a single number token and passes, while "-A" is an operator with no left
    // side and fails.
    const struct {
        const char* line;
        bool passes;
        int stopsAt;  // the cursor's index afterwards
        const char* messages;
    } rows[] = {
        {"A+B*C", true, 6, ""},
        {"(A+B", false, 5, "(2,0,Missing data for arithmetic operation)"},
        {"A B", false, 3, "(2,2,Expect arithmetic operator)"},
        {"5 6", false, 4, "(2,-1,Invalid arithmetic operation)"},
        {";", false, 0, "(2,0,Invalid arithmetic operation)"},
        {"-A", false, 3, "(2,0,Missing data for arithmetic operation)"},
        {"-5", true, 2, ""},
        {"A,B", true, 1, ""},
        {"A=B", true, 1, ""},
        {"(A+B)*2", true, 8, ""},
        {"A+B)", false, 5, "(2,3,Missing data for arithmetic operation)"},
        {"\"s\"", false, 2, "(2,-1,Invalid arithmetic operation)"},
    };
    const SyntaxChecker checker = FixtureChecker();
    const SyntaxRuleSet rules = FixtureRules();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        SyntaxStatement statement = TokenizedStatement(checker, QString::fromLatin1(row.line));
        // A new cursor per row, starting at token 0. It holds a pointer to the statement, which
        // must outlive it.
        SyntaxCursor cursor(&statement, QString(), QString(), 0, true);
        rules.CheckArithmetic(cursor);
        EXPECT_EQ(cursor.passed, row.passes);
        EXPECT_EQ(cursor.index, row.stopsAt);
        EXPECT_EQ(RenderMessages(cursor.messages), QString::fromLatin1(row.messages));
    }
}

// Feeds the motion rule with tokens whose kinds, types and columns the test chooses itself, so the
// outcome does not depend on how the tokenizer would split or classify a line.
class HandBuiltMotion : public ::testing::Test
{
protected:
    // Fits two-letter commands only, as the token spans columns 0 to 1. The entry from the
    // checker's operators is attached because the rule needs to know which axes the command takes.
    SyntaxToken Command(const char* name) const
    {
        SyntaxToken token(TokenKind::Word, TokenType::Operator, QString::fromLatin1(name), 0, 0, 1);
        for (const CommandEntry& entry : checker_.Operators()) {
            if (entry.pattern == token.text) {
                token.entry = entry;
            }
        }
        return token;
    }
    static SyntaxToken Separator(const char* text, int type, int column)
    {
        return SyntaxToken(TokenKind::Separator, type, QString::fromLatin1(text), 0, column,
                           column);
    }
    // The end column is inclusive, so "100" at column 4 ends at 4 + 3 - 1 = 6.
    static SyntaxToken Word(const char* text, int type, int column)
    {
        return SyntaxToken(TokenKind::Word, type, QString::fromLatin1(text), 0, column,
                           column + static_cast<int>(qstrlen(text)) - 1);
    }
    static SyntaxToken EndOfLine()
    {
        return SyntaxToken(TokenKind::EndOfLine, TokenType::EndLine, QString(), 0, -1, -1);
    }

    // Overrides the rule name in the first token's entry, so the named rule is applied whatever
    // the fixture assigns to that command. The list must not be empty, and its first token should
    // come from Command.
    QString Check(const SyntaxTokenList& tokens, const char* rule, int* status) const
    {
        SyntaxStatement statement;
        statement.tokens = tokens;
        CommandEntry entry = statement.tokens.first().entry;
        entry.rule = QString::fromLatin1(rule);
        statement.tokens.first().entry = entry;
        // Must run before the status is read, since it sets it in the statement: 1 for passed, 0
        // for failed.
        const SyntaxMessageList messages = rules_.CheckStatement(statement);
        *status = statement.status;
        return RenderMessages(messages);
    }

    SyntaxChecker checker_ = FixtureChecker();
    SyntaxRuleSet rules_ = FixtureRules();
};

TEST_F(HandBuiltMotion, AllAxesTakeExactlyOneValue)
{
    int status = -1;
    // The * addresses all axes at once, so one value is complete. In the second case the comma at
    // column 7 is the first token too many.
    EXPECT_EQ(Check({Command("SP"), Separator("*", TokenType::Multi, 2),
                     Separator("=", TokenType::Equal, 3), Word("100", TokenType::DataNumber, 4),
                     EndOfLine()},
                    "motion", &status),
              QString());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Check({Command("SP"), Separator("*", TokenType::Multi, 2),
                     Separator("=", TokenType::Equal, 3), Word("100", TokenType::DataNumber, 4),
                     Separator(",", TokenType::Comma, 7), Word("5", TokenType::DataNumber, 8),
                     EndOfLine()},
                    "motion", &status),
              QStringLiteral("(2,7,Expecting end of instruction but found ,)"));
    EXPECT_EQ(status, 0);
}

TEST_F(HandBuiltMotion, APlaneLetterAfterAnAxesOnlyCommandIsNoDesignator)
{
    int status = -1;
    EXPECT_EQ(Check({Command("SP"), Separator(" ", TokenType::Space, 2),
                     Word("S", TokenType::Designator, 3), Separator("=", TokenType::Equal, 4),
                     Word("5", TokenType::DataNumber, 5), EndOfLine()},
                    "motion", &status),
              QStringLiteral("(2,3,Invalid motion designator)"));
    EXPECT_EQ(status, 0);
}

TEST_F(HandBuiltMotion, ACommandWithoutAxisLettersHasNoMotionTarget)
{
    int status = -1;
    EXPECT_EQ(Check({Command("AB"), Separator(" ", TokenType::Space, 2),
                     Word("100", TokenType::DataNumber, 3), EndOfLine()},
                    "motion", &status),
              QStringLiteral("(2,0,Unable to determine motion related target)"));
    EXPECT_EQ(status, 0);
}

TEST_F(HandBuiltMotion, ValuesForPlanesStopAtTheControllersPlaneCount)
{
    int status = -1;
    // T is the last plane letter, so a list that starts there has room for one value. The comma at
    // column 5 would begin a value for a plane that does not exist.
    EXPECT_EQ(Check({Command("PR"), Word("T", TokenType::Designator, 2),
                     Separator("=", TokenType::Equal, 3), Word("1", TokenType::DataNumber, 4),
                     Separator(",", TokenType::Comma, 5), Word("2", TokenType::DataNumber, 6),
                     EndOfLine()},
                    "motion", &status),
              QStringLiteral("(2,5,Expecting end of instruction but found ,)"));
    EXPECT_EQ(status, 0);
}

}  // namespace
