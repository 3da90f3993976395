/*
 * Pins down how SyntaxRuleSet reads rule XML: which elements it keeps or drops, the defaults for
 * absent attributes, and the loadFaults it collects for unreadable files and for defines that
 * would recurse without end. Some tests pass a fragment of XML to Read and look at the resulting
 * defines and instructions; others load a file from a temporary folder or the fixtures. For
 * self-naming defines the tests go on to CheckDefine with a SyntaxCursor, since such a rule set is
 * still loaded and checking with it has to end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "LanguageFixture.h"
#include "data/DataFileDocument.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

namespace {

// Wraps the body in the root element, so a test writes just the defines and instructions it is
// about.
SyntaxRuleSet Read(const char* body)
{
    return SyntaxRuleSet::FromText(QStringLiteral("<rules>") + QString::fromLatin1(body) +
                                   QStringLiteral("</rules>"));
}

TEST(SyntaxRuleReader, DefinesOfUnknownTypeAreDroppedAndSetsWithoutLogicKept)
{
    // Type names are matched with their case: a says Pattern and is dropped, as is d with no type,
    // which leaves b and c at 0 and 1.
    const SyntaxRuleSet rules = Read(R"(<define key="a" type="Pattern"/><define key="b" type="set"/>
                                      <define key="c" type="pattern"><logic type="token" key="Label"/></define>
                                      <define key="d"/>)");
    ASSERT_EQ(rules.defines.size(), 2);
    EXPECT_EQ(rules.defines.at(0).key, QStringLiteral("b"));
    EXPECT_EQ(rules.defines.at(0).type, DefineType::Set);
    EXPECT_TRUE(rules.defines.at(0).logic.isEmpty());
    EXPECT_EQ(rules.defines.at(1).info, QStringLiteral("c"));  // info defaults to the key
    EXPECT_EQ(rules.defines.at(1).logic.at(0).tokenType, TokenType::Label);
}

TEST(SyntaxRuleReader, LogicDefaultsAndExactTrue)
{
    // Four of the six elements are kept, so the indexes below are 0 for the token without
    // attributes, 1 for SemiColon, 2 for semicolon and 3 for motionTarget.
    const SyntaxRuleSet rules = Read(R"(<instruction key="i">
      <logic type="token"/>
      <logic type="token" key="SemiColon" spPreAllow="yes" spPostAllow="True" optional="true" spPreSize="x" spPostSize="3"/>
      <logic type="token" key="semicolon"/>
      <logic type="Token"/><logic/>
      <logic type="motionTarget" devSpPreReq="true"/></instruction>)");
    ASSERT_EQ(rules.instructions.size(), 1);
    const QList<SyntaxLogic>& logic = rules.instructions.first().logic;
    ASSERT_EQ(logic.size(), 4);  // "Token" and a logic without type are dropped
    const SyntaxLogic& plain = logic.at(0);
    EXPECT_FALSE(plain.optional);
    EXPECT_FALSE(plain.spPreReq);
    EXPECT_FALSE(plain.spPostReq);
    EXPECT_TRUE(plain.spPreAllow);
    EXPECT_TRUE(plain.spPostAllow);
    EXPECT_FALSE(plain.devSpPreReq);
    EXPECT_FALSE(plain.devSpPostReq);
    EXPECT_EQ(plain.spPreSize, 1);
    EXPECT_EQ(plain.spPostSize, 1);
    const SyntaxLogic& odd = logic.at(1);
    EXPECT_EQ(odd.tokenType, TokenType::SemiColon);
    EXPECT_FALSE(odd.spPreAllow);   // "yes" is not "true"
    EXPECT_FALSE(odd.spPostAllow);  // nor is "True"
    EXPECT_TRUE(odd.optional);
    // A size that is no number becomes 0, not the 1 that an absent attribute gives.
    EXPECT_EQ(odd.spPreSize, 0);
    EXPECT_EQ(odd.spPostSize, 3);
    // Keys are case-sensitive; an element with an unknown one is not dropped but kept with type 0.
    EXPECT_EQ(logic.at(2).tokenType, 0);
    EXPECT_EQ(logic.at(3).kind, LogicKind::MotionTarget);
    EXPECT_TRUE(logic.at(3).devSpPreReq);
}

TEST(SyntaxRuleReader, InstructionsKeepFileOrderAndNestedDefinesAreNotRead)
{
    // Only defines directly below the root count, so inner and x are both ignored. The
    // instructions stay in the order b, the one without a key, a; invoke needs the exact text
    // true, so True on b counts as false.
    const SyntaxRuleSet rules = Read(R"(<instruction key="b" invoke="True"/>
      <instruction><define key="inner" type="pattern"/></instruction>
      <instruction key="a" info="First" invoke="true"/><other><define key="x" type="set"/></other>)");
    EXPECT_TRUE(rules.defines.isEmpty());
    ASSERT_EQ(rules.instructions.size(), 3);
    EXPECT_FALSE(rules.instructions.at(0).invoke);
    EXPECT_EQ(rules.instructions.at(0).info, QStringLiteral("b"));
    EXPECT_TRUE(rules.instructions.at(1).key.isEmpty());
    EXPECT_TRUE(rules.instructions.at(1).info.isEmpty());
    EXPECT_TRUE(rules.instructions.at(2).invoke);
    EXPECT_EQ(rules.instructions.at(2).info, QStringLiteral("First"));
}

TEST(SyntaxRuleReader, MissingOrMalformedFileGivesEmptyRulesAndSaysWhy)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("syntax.xml"));
    // The folder is empty, so there is no file at this path. The fault starts with the path and
    // ends with the system's reason.
    const SyntaxRuleSet missing(path);
    EXPECT_TRUE(missing.defines.isEmpty());
    EXPECT_TRUE(missing.instructions.isEmpty());
    EXPECT_EQ(missing.loadFaults,
              QStringList(path + QStringLiteral(": cannot be read: No such file or directory")));
    // The define is opened before the text breaks off, yet it must not be kept: malformed text
    // gives no rules at all, not the part up to the fault.
    const SyntaxRuleSet malformed =
        SyntaxRuleSet::FromText(QStringLiteral("<rules><define key=\"a\" type=\"set\">"));
    EXPECT_TRUE(malformed.defines.isEmpty());
    ASSERT_EQ(malformed.loadFaults.size(), 1);
    EXPECT_TRUE(malformed.loadFaults.first().startsWith(
        QStringLiteral("rule text: not well-formed XML at line 1")))
        << malformed.loadFaults.first().toStdString();
    EXPECT_EQ(missing.controller.maxAxis, 1);
}

TEST(SyntaxRuleReader, ARuleFileAboveTheDataFileLimitIsNotRead)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("syntax.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts with a sound instruction, so a reader that took the beginning and ignored
    // the rest would keep it; the test wants none.
    file.write(R"(<rules><instruction key="a"><logic type="set" key="d"/></instruction></rules>)");
    ASSERT_TRUE(file.resize(kMaxDataFileBytes + 1));  // the rest reads as zero bytes
    file.close();
    const SyntaxRuleSet rules(file.fileName());
    EXPECT_TRUE(rules.instructions.isEmpty());
    ASSERT_EQ(rules.loadFaults.size(), 1);
    EXPECT_TRUE(rules.loadFaults.first().contains(QStringLiteral("larger than 16 MB")))
        << rules.loadFaults.first().toStdString();
}

// Defines that can name themselves before taking a token would make a check recurse without
// end: the reader reports them, and checking one reports it rather than recursing.
TEST(SyntaxRuleReader, DefinesThatNameThemselvesFirstAreRuleFaults)
{
    const char* const kLoop = "it names itself before taking a token";
    // Rows with an empty faults list must load without a fault. An element can be passed without
    // taking a token if it is optional or names a define that may take nothing: the only token of
    // e is optional, so a, which names e first, can reach itself at the same place. An arithmetic
    // element can begin with the variable define, so a variable that starts with one loops as
    // well.
    const struct {
        const char* name;
        const char* defines;
        QStringList faults;  // the texts after "Left-recursive rule(s) "
    } rows[] = {
        {"first element",
         R"(<define key="a" type="pattern"><logic type="set" key="a"/><logic type="token" key="Comma"/></define>)",
         {QStringLiteral("a: ") + QLatin1String(kLoop)}},
        {"through another define",
         R"(<define key="a" type="pattern"><logic type="set" key="b"/></define>
          <define key="b" type="pattern"><logic type="set" key="a"/></define>)",
         {QStringLiteral("a, b: they name each other before taking a token")}},
        {"after an optional token",
         R"(<define key="a" type="pattern"><logic type="token" key="Comma" optional="true"/><logic type="set" key="a"/></define>)",
         {QStringLiteral("a: ") + QLatin1String(kLoop)}},
        {"after a define that may take nothing",
         R"(<define key="e" type="pattern"><logic type="token" key="Comma" optional="true"/></define>
          <define key="a" type="pattern"><logic type="set" key="e"/><logic type="set" key="a"/></define>)",
         {QStringLiteral("a: ") + QLatin1String(kLoop)}},
        {"an alternative of a set",
         R"(<define key="s" type="set"><logic type="token" key="Comma"/><logic type="set" key="s"/></define>)",
         {QStringLiteral("s: ") + QLatin1String(kLoop)}},
        {"an expression's operand",
         R"(<define key="variable" type="pattern"><logic type="arithmetic"/></define>)",
         {QStringLiteral("variable: ") + QLatin1String(kLoop)}},
        {"two separate loops",
         R"(<define key="a" type="pattern"><logic type="set" key="a"/></define>
          <define key="b" type="set"><logic type="set" key="b"/></define>)",
         {QStringLiteral("a: ") + QLatin1String(kLoop),
          QStringLiteral("b: ") + QLatin1String(kLoop)}},
        // Sound shapes: a token or a set define is taken before the define names itself again.
        {"after a required token",
         R"(<define key="a" type="pattern"><logic type="token" key="Comma"/><logic type="set" key="a" optional="true"/></define>)",
         {}},
        {"after a set define",
         R"(<define key="s" type="set"><logic type="token" key="Comma"/></define>
          <define key="a" type="pattern"><logic type="set" key="s" optional="true"/><logic type="set" key="s"/><logic type="set" key="a"/></define>)",
         {}},
        {"an index inside an expression",
         R"(<define key="variable" type="pattern"><logic type="token" key="Variable"/><logic type="set" key="index" optional="true"/></define>
          <define key="index" type="pattern"><logic type="token" key="LSBrack"/><logic type="arithmetic"/><logic type="token" key="RSBrack"/></define>)",
         {}},
        {"a missing define",
         R"(<define key="a" type="pattern"><logic type="set" key="none"/><logic type="set" key="a"/></define>)",
         {}},
    };
    const SyntaxChecker checker = FixtureChecker();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The instruction is added to each row, even to those without a define a. The Latin-1
        // bytes are a temporary that lives until Read returns.
        const SyntaxRuleSet rules = Read(
            (QLatin1String(row.defines) +
             QLatin1String(R"(<instruction key="i"><logic type="set" key="a"/></instruction>)"))
                .toLatin1()
                .constData());
        QStringList faults;
        for (const QString& fault : row.faults) {
            // A loop through several defines lists their keys with a comma, as in "a, b:", and
            // needs the plural; a single key has none.
            faults.append((fault.contains(QStringLiteral(", "))
                               ? QStringLiteral("Left-recursive rules ")
                               : QStringLiteral("Left-recursive rule ")) +
                          fault);
        }
        EXPECT_EQ(rules.loadFaults, faults);
        // Checking ends, whatever the rules: every define at the statement's start.
        SyntaxStatementList statements;
        // The line starts with a comma, so a Comma token at the head of a define has something to
        // match.
        checker.Tokenize(statements, SplitLineTokens(0, QStringLiteral(",A[1]")));
        for (const SyntaxDefine& define : rules.defines) {
            SyntaxCursor cursor(&statements[0], QString(), QString(), 0, false);
            rules.CheckDefine(define.key, cursor);
            // The message is compared only for a define that stands alone in the first fault: "a,
            // b:" matches neither key followed by a colon, and of the two separate loops just a is
            // looked at. For the others it is enough that CheckDefine returns.
            if (!row.faults.isEmpty() &&
                row.faults.first().startsWith(define.key + QLatin1Char(':'))) {
                EXPECT_EQ(RenderMessages(cursor.messages),
                          QStringLiteral("(3,0,Left-recursive rule ") + define.key +
                              QLatin1Char(')'));
            }
        }
    }
}

TEST(SyntaxRuleReader, TheSelfNamingFixtureIsReportedAndChecksEnd)
{
    const SyntaxRuleSet rules(LanguageFixtureDir() + QStringLiteral("/left-recursive/syntax.xml"));
    EXPECT_EQ(rules.loadFaults,
              QStringList(QStringLiteral(
                  "Left-recursive rule index: it names itself before taking a token")));
    const SyntaxChecker checker = FixtureChecker();
    // The messages do not matter here, the calls only have to return. The last line nests the
    // self-naming index three deep.
    for (const char* line : {"X=A[1]", "SP A[1],2", "X=A[A[A[1]]]"}) {
        SyntaxStatementList statements;
        CheckProgramLine(0, QString::fromLatin1(line), checker, rules, statements);  // returns
    }
    SyntaxStatementList statements;
    checker.Tokenize(statements, SplitLineTokens(0, QStringLiteral("X=A[1]")));
    // The check starts at position 3, the [ after X, = and A, and the message carries that same
    // column.
    SyntaxCursor cursor(&statements[0], QString(), QString(), 3, false);
    rules.CheckDefine(QStringLiteral("index"), cursor);
    EXPECT_FALSE(cursor.passed);
    EXPECT_EQ(RenderMessages(cursor.messages), QStringLiteral("(3,3,Left-recursive rule index)"));
}

TEST(SyntaxRuleReader, DefaultConstructorReadsTheDataFolder)
{
    // Set before the rule set is built, as the constructor without a path finds its file through
    // this variable. The value stays for the rest of the process, so a test that needs the shipped
    // files has to set its own.
    qputenv("TERVO_DATA_DIR", LanguageFixtureDir().toLocal8Bit());
    const SyntaxRuleSet rules;
    EXPECT_FALSE(rules.instructions.isEmpty());
    EXPECT_NE(rules.FindDefine(QStringLiteral("variable")), nullptr);
}

}  // namespace
