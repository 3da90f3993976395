/*
 * Runs whole program lines through the tokenizer and the rule set and compares the statement
 * statuses and messages with expected text. The first test uses the fixture's own rules. The later
 * ones bring small rule files or extend the fixture's syntax.xml in memory, to reach faults of the
 * grammar, ambiguity, spacing and set defines. A rule set made from text is given its controller
 * where the rules need one, before a line is checked. The tables all go through ExpectChecked.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "LanguageFixture.h"

namespace {

// One program line with its expected outcome. The statuses hold one number per statement, joined
// by commas, where 1 is passed and 0 failed. The messages are joined by spaces, each as
// (level,column,text), and an empty string means that none may appear.
struct LineRow {
    const char* line;
    const char* statuses;
    const char* messages;
};

// Compares both texts in full, so an additional statement or message fails the row just as a
// missing one does. The line itself is added to the failure output by the trace.
void ExpectChecked(const SyntaxChecker& checker, const SyntaxRuleSet& rules, const LineRow& row)
{
    SCOPED_TRACE(row.line);
    SyntaxStatementList statements;
    const SyntaxMessageList messages =
        CheckProgramLine(0, QString::fromLatin1(row.line), checker, rules, statements);
    EXPECT_EQ(RenderStatuses(statements), QString::fromLatin1(row.statuses));
    EXPECT_EQ(RenderMessages(messages), QString::fromLatin1(row.messages));
}

TEST(InstructionCheck, WholeLinesAgainstTheFixtureRules)
{
    // Columns count from the start of the line and not of the statement: in "X=1;SP
    // 100,200,300,400,500" the extra comma is at 22. The fixture has four axes, so SP takes four
    // values, but after SPC= only C and D are left and a third value fails. Status and messages
    // are independent: a lone ";" yields two passed statements and still a message.
    const LineRow rows[] = {
        {"SP 100,200,300,400", "1", ""},
        {"SP 100,200,300,400,500", "0", "(2,18,Expecting end of instruction but found ,)"},
        {"SPC=100,200", "1", ""},
        {"SPC=100,200,300", "0", "(2,11,Expecting end of instruction but found ,)"},
        {"SP ,,300", "1", ""},
        {"SP ?", "1", ""},
        {"SP ?,100", "0", "(2,0,Can not mix ? and data value in command)"},
        {"SP 100,?", "0", "(2,0,Can not mix ? and data value in command)"},
        {"SP", "0", "(2,0,Found end of instruction while expecting motion designator or value)"},
        {"SP A=100", "0", "(2,3,Space is not allowed before current token)"},
        {"SP*=100", "1", ""},
        {"SP *=100", "0", "(2,3,Space is not allowed before current token)"},
        {"SP*=?", "1", ""},
        {"SP~a=100", "1", ""},
        {"SP*=100,200", "0", "(2,7,Expecting end of instruction but found ,)"},
        {"SP X", "1", ""},
        {"SP X[", "0",
         "(2,-1,Invalid arithmetic operation) (2,3,Invalid data for arithmetic operation)"},
        {"BG", "1", ""},
        {"BG ABC", "1", ""},
        {"BG AS", "0", "(2,3,Multiple axis type not supported)"},
        {"BGA", "0", "(2,0,Missing space between command and motion mask)"},
        {"SH ABCDE", "0", "(2,7,Motion mask out of range)"},
        {"SH NM", "1", ""},
        {"SH SN", "0", "(2,3,Multiple axis type not supported)"},
        {"SH AX", "0", "(2,4,Axis mask character not supported)"},
        {"SH 5", "0", "(2,3,Expecting motion mask but found 5)"},
        {"NW 5", "1", ""},
        {"NW A+B*(C-1)", "1", ""},
        {"NW A B", "0", "(2,5,Expect arithmetic operator)"},
        {"NW (A+B", "0", "(2,3,Missing data for arithmetic operation)"},
        {"NW 5 6", "0", "(2,-1,Invalid arithmetic operation)"},
        {"NW1000", "0", "(2,2,Expect space before current token but found NW)"},
        {"NW A+", "0", "(2,4,Missing data for arithmetic operation)"},
        {"TH2", "1", ""},
        {"TH", "0", "(2,-1,Expected variable but found )"},
        {"MG", "1", ""},
        {"MG \"Hello\"", "1", ""},
        {"MG\"Hi\"", "0", "(2,2,Expecting end of instruction but found \"Hi\")"},
        {"NR", "0", "(2,0,Invalid syntax rule)"},
        {"X=_TP + 5", "1", ""},
        {"X=@ABS[A]+1", "1", ""},
        {"X=@ABS", "1", ""},
        {"X[2]=5", "1", ""},
        {"X[A+1]=Y[2]*3", "1", ""},
        {"X [2]=5", "0", "(2,2,Expected = but found [)"},
        {"X=\"AB\"", "0", "(2,-1,Invalid arithmetic operation)"},
        {"X=", "0", "(2,-1,Invalid arithmetic operation)"},
        {"X=Y Z", "0", "(2,4,Expect arithmetic operator)"},
        {"X=Y[", "0",
         "(2,-1,Invalid arithmetic operation) (2,2,Invalid data for arithmetic operation)"},
        {"~a=1", "0", "(2,0,Invalid syntax rule)"},
        {"JS #LOOP", "1", ""},
        {"JS#LOOP", "0", "(2,2,Expecting end of instruction but found #LOOP)"},
        {"EN", "1", ""},
        {"IF (X>5)", "0", "(2,3,Expecting end of instruction but found ()"},
        {"#LOOP", "1", ""},
        {"#AUTO", "1", ""},
        {"' a comment", "1", ""},
        {"REM x", "1", ""},
        {"", "1", ""},
        {"   ", "1", ""},
        {"5", "0", "(2,0,Invalid syntax rule)"},
        {";", "1,1", "(2,0,Empy instruction with semi colon)"},
        {"  ;", "1,1", "(2,2,Empy instruction with semi colon)"},
        {"X=1;", "1,1", ""},
        {"X=1;SP 100,200,300,400,500", "1,0", "(2,22,Expecting end of instruction but found ,)"},
        {"\"abc", "0", "(2,0,Missing closing quote before end of line)"},
        {"SPE=1", "0", "(1,0,Axis out of range)"},
    };
    const SyntaxChecker checker = FixtureChecker();
    const SyntaxRuleSet rules = FixtureRules();
    for (const LineRow& row : rows) {
        ExpectChecked(checker, rules, row);
    }
}

// The grammar's own faults surface as level-3 messages when a statement reaches them.
TEST(InstructionCheck, FaultsOfTheRuleFile)
{
    const SyntaxChecker checker = FixtureChecker();
    // Each instruction here is faulty in its own way. "a" names a define that does not exist,
    // which comes to light only after its head has matched the X. "b" and "c" ask for a motion
    // target or mask after a label, where no command supplies the axes. "plain" is invoked by a
    // command but has no elements.
    SyntaxRuleSet rules = SyntaxRuleSet::FromText(QStringLiteral(R"(<rules>
      <define key="head" type="pattern"><logic type="token" key="Variable"/></define>
      <instruction key="a" info="Missing define"><logic type="set" key="head"/><logic type="set" key="nowhere"/></instruction>
      <instruction key="b" info="Motion outside a command"><logic type="set" key="labelHead"/></instruction>
      <instruction key="c" info="Mask"><logic type="token" key="Label"/><logic type="motionMask"/></instruction>
      <define key="labelHead" type="pattern"><logic type="token" key="Label"/><logic type="motionTarget"/></define>
      <instruction key="plain" invoke="true" info="Command"/>
    </rules>)"));
    rules.SetController(FixtureController());
    // "X 5" reports column 2, the place of the 5, since the missing rule was due there. The
    // message for #LOOP carries -1, the column of the end-of-line token.
    const LineRow rows[] = {
        {"X 5", "0", "(3,2,Unable to find rule nowhere)"},
        {"#LOOP", "0", "(3,-1,Invalid rule)"},
        // An invoked instruction without elements applies to nothing and fails silently.
        {"AB", "0", "(2,0,Command instruction failed validation)"},
    };
    for (const LineRow& row : rows) {
        ExpectChecked(checker, rules, row);
    }
}

// Whether an instruction applies is decided on its first element. Mark also wants a Variable,
// which #LOOP lacks, yet it counts as a candidate next to Label because both begin with labelHead.
TEST(InstructionCheck, TwoInstructionsOnOneFirstTokenAreAmbiguous)
{
    const SyntaxChecker checker = FixtureChecker();
    QFile file(LanguageFixtureDir() + QStringLiteral("/syntax.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // Putting the new instruction before the closing tag makes it the last one, so the message
    // lists Label first and Mark second.
    text.replace(
        QStringLiteral("</syntaxRules>"),
        QStringLiteral(
            "<instruction key=\"mark\" info=\"Mark\"><logic type=\"set\" key=\"labelHead\"/>"
            "<logic type=\"token\" key=\"Variable\"/></instruction></syntaxRules>"));
    SyntaxRuleSet rules = SyntaxRuleSet::FromText(text);
    rules.SetController(FixtureController());
    ExpectChecked(
        checker, rules,
        {"#LOOP", "0", "(2,0,Ambiguous instruction... possible instructions are Label, Mark)"});
}

// Spacing rules of an element, on a rule file made for them. A first element that fails
// its spacing makes its pattern not apply, so the rules put them on later elements.
TEST(InstructionCheck, SpacingRequirements)
{
    const SyntaxChecker checker = FixtureChecker();
    // The Variable wants at least two spaces after it and the DataNumber at least three before it.
    // Three spaces satisfy both. Two satisfy the Variable only, so the number at column 6 is
    // reported. With one space the Variable at column 3 fails first, and the number's own rule is
    // no longer reported.
    SyntaxRuleSet rules = SyntaxRuleSet::FromText(QStringLiteral(R"(<rules>
      <define key="head" type="pattern"><logic type="token" key="Label"/>
        <logic type="token" key="Variable" spPostReq="true" spPostSize="2"/></define>
      <instruction key="l" info="Spaced label"><logic type="set" key="head"/>
        <logic type="token" key="DataNumber" spPreReq="true" spPreSize="3"/></instruction>
      <define key="kw" type="pattern"><logic type="token" key="Keyword"/><logic type="token" key="Label" spPostAllow="false"/></define>
      <instruction key="k" info="Tight keyword"><logic type="set" key="kw"/><logic type="token" key="Variable" optional="true"/></instruction>
    </rules>)"));
    const LineRow rows[] = {
        {"#L A   5", "1", ""},
        {"#L A  5", "0", "(2,6,Require 3 space(s) before current token but found 2 spaces)"},
        {"#L A 5", "0", "(2,3,Require 2 space(s) after current token but found 1 spaces)"},
        {"#L A", "0", "(2,3,Expect space after current token but found )"},
        {"JS #L", "1", ""},
        {"JS #L A", "0", "(2,3,Space is not allowed after current token)"},
    };
    for (const LineRow& row : rows) {
        ExpectChecked(checker, rules, row);
    }
}

// A set define is a list of alternatives. One that no alternative fits does not apply.
TEST(InstructionCheck, SetDefinesApplyOnlyWhenAnAlternativePasses)
{
    const SyntaxChecker checker = FixtureChecker();
    QFile file(LanguageFixtureDir() + QStringLiteral("/syntax.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // labelLike gives labels a second instruction, so #LOOP becomes ambiguous, while X=5 is
    // unaffected because no alternative of that set fits a variable. The atom set accepts one
    // token, a number or a variable, and not an expression.
    text.replace(QStringLiteral("</syntaxRules>"), QStringLiteral(R"(
      <define key="labelLike" type="set" info="label line"><logic type="token" key="Label"/></define>
      <instruction key="labelLine" info="Label line"><logic type="set" key="labelLike"/></instruction>
      <define key="atom" type="set" info="single value"><logic type="token" key="DataNumber"/><logic type="token" key="Variable"/></define>
      <define key="setHead" type="pattern"><logic type="token" key="Keyword"/><logic type="token" key="Label"/><logic type="token" key="Comma"/></define>
      <instruction key="setAtom" info="Set to one value"><logic type="set" key="setHead"/><logic type="set" key="atom"/></instruction>
    </syntaxRules>)"));
    // Takes out the fixture's own keyword instruction, which would otherwise be a second candidate
    // for the JS lines beside setAtom. The pattern runs to the end of the line, so that
    // instruction must stand on a single line in syntax.xml.
    text.remove(QRegularExpression(QStringLiteral("<instruction key=\"keyword\"[^\n]*\n")));
    SyntaxRuleSet rules = SyntaxRuleSet::FromText(text);
    rules.SetController(FixtureController());
    // In "JS #L,A+B" the set is satisfied by A, and the + at column 7 is left over. In "JS #L,+"
    // no alternative fits, and the message names the set by its info text, "single value".
    const LineRow rows[] = {
        {"X=5", "1", ""},
        {"X=A+B", "1", ""},
        {"#LOOP", "0",
         "(2,0,Ambiguous instruction... possible instructions are Label, Label line)"},
        {"JS #L,5", "1", ""},
        {"JS #L,A+B", "0", "(2,7,Expecting end of instruction but found +)"},
        {"JS #L,+", "0", "(2,6,Unable to validate single value)"},
    };
    for (const LineRow& row : rows) {
        ExpectChecked(checker, rules, row);
    }
}

}  // namespace
