// The checker's bounds. A statement nested deeper than the checker follows gets one message at
// the statement, never a crash of the checker's stack (the fixture lines of data/nesting/ are
// the depths that once overflowed it); a statement of more tokens than it keeps is cut and
// reported, so a long line never costs the checker more than a few times its size.

#include <gtest/gtest.h>

#include <QFile>

#include "LanguageFixture.h"

namespace {

// X= and `depth` openers, a 1, and the closing brackets.
QString NestedAssignment(const char* opener, int depth)
{
    return QStringLiteral("X=") + QString::fromLatin1(opener).repeated(depth) + QLatin1Char('1') +
           QString(depth, QLatin1Char(']'));
}

// The one line of a fixture program of data/nesting/, without its line end.
QString NestingFixtureLine(const char* name)
{
    QFile file(LanguageFixtureDir() + QStringLiteral("/nesting/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return QString();
    }
    return QString::fromLatin1(file.readAll()).trimmed();
}

class CheckerLimits : public ::testing::Test
{
protected:
    SyntaxMessageList Check(const QString& line, SyntaxStatementList& statements) const
    {
        return CheckProgramLine(0, line, checker_, rules_, statements);
    }

    const SyntaxChecker checker_ = FixtureChecker();
    const SyntaxRuleSet rules_ = FixtureRules();
};

TEST_F(CheckerLimits, DeepStatementsGetOneMessageShallowOnesAreChecked)
{
    const struct {
        const char* name;
        QString line;
        const char* messages;
        int status;
    } rows[] = {
        {"indexes 5,900 deep", NestingFixtureLine("indexes-5900.vxr"), "(2,0,too deeply nested)",
         0},
        {"functions 8,000 deep", NestingFixtureLine("functions-8000.vxr"),
         "(2,0,too deeply nested)", 0},
        {"a command's value", QStringLiteral("SP ") + NestedAssignment("A[", 3000).mid(2),
         "(2,0,too deeply nested)", 0},
        {"indexes 100 deep", NestedAssignment("A[", 100), "", 1},
        {"functions 100 deep", NestedAssignment("@ABS[", 100), "", 1},
        // Brackets of arithmetic are kept on a stack of the check, not on the thread's.
        {"brackets 10,000 deep",
         QStringLiteral("X=") + QString(10000, QLatin1Char('(')) + QLatin1Char('1') +
             QString(10000, QLatin1Char(')')),
         "", 1},
        {"an index that is wrong inside",
         NestedAssignment("A[", 3).replace(QStringLiteral("[1]"), QStringLiteral("[A B]")),
         "(2,10,Expect arithmetic operator) (2,6,Invalid data for arithmetic operation) "
         "(2,4,Invalid data for arithmetic operation) (2,2,Invalid data for arithmetic operation)",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SyntaxStatementList statements;
        const SyntaxMessageList messages = Check(row.line, statements);
        EXPECT_EQ(RenderMessages(messages), QString::fromLatin1(row.messages));
        ASSERT_EQ(statements.size(), 1);
        EXPECT_EQ(statements.first().status, row.status);
    }
}

TEST_F(CheckerLimits, TheLineGoesOnWithTheNextStatement)
{
    SyntaxStatementList statements;
    const QString deep = NestingFixtureLine("indexes-5900.vxr");
    const SyntaxMessageList messages = Check(deep + QStringLiteral(";X=A[1];X=A B"), statements);
    EXPECT_EQ(RenderMessages(messages),
              QStringLiteral("(2,0,too deeply nested) (2,%1,Expect arithmetic operator)")
                  .arg(deep.size() + 12));
    EXPECT_EQ(RenderStatuses(statements), QStringLiteral("0,1,0"));
}

TEST_F(CheckerLimits, ADefineCheckedOnItsOwnSaysSoAtItsStartAndTheNextStartsAfresh)
{
    SyntaxStatementList statements;
    checker_.Tokenize(statements, SplitLineTokens(0, NestedAssignment("A[", 5900)));
    ASSERT_EQ(statements.size(), 1);
    SyntaxCursor deep(&statements[0], QString(), QString(), 2, true);
    rules_.CheckDefine(QStringLiteral("variable"), deep);
    EXPECT_FALSE(deep.passed);
    EXPECT_EQ(RenderMessages(deep.messages), QStringLiteral("(2,2,too deeply nested)"));

    SyntaxStatementList shallow;
    checker_.Tokenize(shallow, SplitLineTokens(0, NestedAssignment("A[", 3)));
    SyntaxCursor cursor(&shallow[0], QString(), QString(), 2, true);
    rules_.CheckDefine(QStringLiteral("variable"), cursor);
    EXPECT_TRUE(cursor.passed);
    EXPECT_TRUE(cursor.messages.isEmpty());
}

TEST_F(CheckerLimits, AStatementOfTooManyTokensIsCutReportedAndNotChecked)
{
    const int limit = SyntaxChecker::kMaxStatementTokens;
    // "X=1" and "+1" pairs: the statement's tokens are X, =, 1, then two per pair, then the end;
    // the token at index k of such a line lies in column k.
    const auto sum = [](int pairs) {
        return QStringLiteral("X=1") + QStringLiteral("+1").repeated(pairs);
    };
    const int pairsWithin = (limit - 4) / 2;  // X = 1 ... end of line: exactly at the limit
    const struct {
        const char* name;
        QString line;
        QString messages;
        const char* statuses;
    } rows[] = {
        {"at the limit", sum(pairsWithin), QString(), "1"},
        {"two tokens more", sum(pairsWithin + 1),
         QStringLiteral("(2,%1,statement too long to check)").arg(limit), "0"},
        {"far more, then a statement", sum(100000) + QStringLiteral(";X=A B"),
         QStringLiteral("(2,%1,statement too long to check) (2,%2,Expect arithmetic operator)")
             .arg(limit)
             .arg(3 + 200000 + 5),
         "0,0"},
        {"a long string is one token",
         QStringLiteral("MG \"") + QString(100000, QLatin1Char('a')) + QLatin1Char('"'), QString(),
         "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SyntaxStatementList statements;
        EXPECT_EQ(RenderMessages(Check(row.line, statements)), row.messages);
        EXPECT_EQ(RenderStatuses(statements), QString::fromLatin1(row.statuses));
        for (const SyntaxStatement& statement : statements) {
            EXPECT_LE(statement.tokens.size(), limit);
        }
    }
}

}  // namespace
