/*
 * Checks the lookup functions of the syntax vocabulary: names to type numbers, type numbers to
 * message words, characters to types, and types to precedences. Three of the tests walk a table of
 * inputs with expected results, and a trace names the row that failed. The numbers are written
 * out, so renumbering the token types fails here.
 */
#include <gtest/gtest.h>

#include "language/syntax/SyntaxToken.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

TEST(SyntaxVocabulary, TypeNamesAreCaseSensitiveAndUnknownNamesAreVariable)
{
    // Type 0 is both the answer for "Variable" and the fallback, so a caller cannot tell an
    // unknown name from that one.
    const struct {
        const char* name;
        int type;
    } rows[] = {{"Operator", 1},   {"operator", 0},  {"Question", 42}, {"LessEqual", 19},
                {"SemiColon", 24}, {"semicolon", 0}, {"", 0},          {"Variable", 0},
                {"AutoSub", 6},    {"EndLine", 27}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TokenTypeByName(QString::fromLatin1(row.name)), row.type);
    }
}

TEST(SyntaxVocabulary, MessageWords)
{
    // Types 43 and -1 get the same word as 0, so the function must accept numbers outside the
    // table.
    const struct {
        int type;
        const char* word;
    } rows[] = {{19, "<="},         {20, ">="},      {6, "variable"}, {43, "variable"},
                {-1, "variable"},   {0, "variable"}, {1, "command"},  {3, "@ function"},
                {25, "retrn"},      {29, "`"},       {23, "|"},       {36, "\""},
                {27, "end of line"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(TokenTypeWord(row.type), QString::fromLatin1(row.word));
    }
}

TEST(SyntaxVocabulary, CharacterTypes)
{
    const struct {
        QChar c;
        int type;
    } rows[] = {
        {QLatin1Char('\''), 29}, {QLatin1Char('<'), 0},
        {QLatin1Char('\t'), 0},  {QLatin1Char('\n'), 26},
        {QLatin1Char('\r'), 25}, {QLatin1Char(' '), 28},
        {QLatin1Char('?'), 42},  {QLatin1Char('A'), 0},
        {QChar(0x0127), 0} /* beyond Latin-1: no type, though its low byte is an apostrophe */};
    for (const auto& row : rows) {
        // The code is traced as a number, which keeps tab and newline readable in a failure.
        SCOPED_TRACE(row.c.unicode());
        EXPECT_EQ(CharTokenType(row.c), row.type);
    }
}

TEST(SyntaxVocabulary, ArithmeticPrecedence)
{
    // -1 means no arithmetic precedence, while a closing parenthesis has 1, below plus and minus.
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Equal), -1);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Plus), 2);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Minus), 2);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Modular), 3);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Multi), 3);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::RPar), 1);
    EXPECT_EQ(ArithmeticPrecedence(TokenType::Comma), -1);
}

TEST(SyntaxVocabulary, EmptyToken)
{
    const SyntaxToken empty;
    EXPECT_EQ(empty.kind, TokenKind::None);
    EXPECT_EQ(empty.type, TokenType::Variable);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_EQ(empty.line, -1);
    EXPECT_EQ(empty.start, 0);
    // An end of -1 lies before the start of 0, so a default token covers no column.
    EXPECT_EQ(empty.end, -1);
    EXPECT_TRUE(empty.complete);
}

}  // namespace
