/*
 * Feeds the tokenizer and the rule checks with lines glued together from random fragments and
 * tests properties that must hold for any input, rather than exact results. CheckRandomLines does
 * this for a given checker and rule set, once with the fixture language and once with the shipped
 * one. A further test takes longer lines and compares two ways into the tokenizer, Tokenize on a
 * ready list of pieces and TokenizeLine on the raw line, by rendering both results as text.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "LanguageFixture.h"
#include "data/catalogue/ControllerCatalogue.h"
#include "data/commands/CommandNameSet.h"

namespace {

constexpr int kLineCount = 20000;
constexpr int kMaxFragments = 12;
// A fixed seed gives the same lines in each run, so a failing line comes back when the test is
// repeated.
constexpr quint32 kSeed = 20261217;

// Fragments that exercise every recogniser and every in-place edit of the token lists.
const char* const kFragments[] = {
    " ",   "  ",  "\t",  ";",   "'",    "\"",  "#",   "@",     "~",  "^",     "*",  "=",  "+",
    "-",   "/",   "%",   "(",   ")",    "[",   "]",   ",",     ".",  "<",     ">",  "&",  "|",
    "$",   "?",   "0",   "5",   "12",   "050", "A",   "a",     "ab", "X",     "SP", "BG", "SH",
    "PR",  "NW",  "TH",  "EH",  "DO",   "PL",  "RP",  "AB",    "CD", "E",     "S",  "N",  "M",
    "_TP", "_TH", "_AN", "ABS", "AUTO", "REM", "NO",  "JS",    "IF", "ELSE",  "Z",  "ç",  "XQ",
    "DM",  "MG",  "AC",  "DP",  "HX",   "JP",  "SIN", "SPEED", "WT", "(A<B)", "#A"};

// The ASSERT macros return from the function they stand in, so this one must stay void; the first
// line that breaks a rule ends the run over the remaining lines.
void CheckRandomLines(const SyntaxChecker& checker, const SyntaxRuleSet& rules)
{
    QRandomGenerator random(kSeed);
    const int fragmentCount = static_cast<int>(sizeof(kFragments) / sizeof(kFragments[0]));
    for (int lineNumber = 0; lineNumber < kLineCount; ++lineNumber) {
        QString line;
        // The upper limit of bounded is exclusive, so the + 1 lets a line have 0 to 12 fragments;
        // with 0 the empty line is tested too.
        const int fragments = random.bounded(kMaxFragments + 1);
        for (int index = 0; index < fragments; ++index) {
            // The table holds a non-ASCII letter, so the bytes are decoded as UTF-8; the columns
            // checked below count QString units, not bytes.
            line += QString::fromUtf8(kFragments[random.bounded(fragmentCount)]);
        }
        SyntaxStatementList statements;
        const SyntaxMessageList messages =
            CheckProgramLine(lineNumber, line, checker, rules, statements);
        QString joined;
        for (const SyntaxStatement& statement : statements) {
            for (const SyntaxToken& token : statement.tokens) {
                joined += token.text;
                ASSERT_TRUE(token.start == -1 || (token.start >= 0 && token.start < line.size()))
                    << line.toStdString();
                ASSERT_EQ(token.line, lineNumber);
            }
        }
        // Over all statements the token texts must give the line back, in order and with nothing
        // dropped or doubled, whatever was joined or cut on the way.
        ASSERT_EQ(joined, line);
        for (const SyntaxMessage& message : messages) {
            // For an empty line qMax still admits column 0, where the bare size of 0 would leave
            // no column but -1.
            ASSERT_TRUE(message.column == -1 ||
                        (message.column >= 0 && message.column < qMax(1, line.size())))
                << line.toStdString() << " " << message.text.toStdString();
            ASSERT_TRUE(message.level >= 1 && message.level <= 3);
        }
    }
}

TEST(RandomLines, NoCrashTextsKeptAndColumnsInsideTheLine)
{
    CheckRandomLines(FixtureChecker(), FixtureRules());
}

// Every field of every token, and the statement's status.
QString RenderExactly(const SyntaxStatementList& statements)
{
    QString rendered;
    for (const SyntaxStatement& statement : statements) {
        rendered += QStringLiteral("|%1:").arg(statement.status);
        for (const SyntaxToken& token : statement.tokens) {
            rendered += QStringLiteral(" %1/%2/%3/%4/%5/%6/%7/%8")
                            .arg(token.kind)
                            .arg(token.type)
                            .arg(token.text)
                            .arg(token.line)
                            .arg(token.start)
                            .arg(token.end)
                            .arg(token.complete)
                            .arg(token.entry->pattern);
        }
    }
    return rendered;
}

// Tokenizing a line as it is split keeps only a window of its pieces; it must give exactly
// what tokenizing the whole list of pieces gives, on lines long enough for the window to move
// under strings, comments and runs of spaces.
TEST(RandomLines, TokenizingAsTheLineIsSplitEqualsTokenizingItsPieces)
{
    constexpr int kLongLines = 3000;
    constexpr int kMaxLongFragments = 400;
    const SyntaxChecker checker = FixtureChecker();
    QRandomGenerator random(kSeed + 1);
    const int fragmentCount = static_cast<int>(sizeof(kFragments) / sizeof(kFragments[0]));
    for (int lineNumber = 0; lineNumber < kLongLines; ++lineNumber) {
        QString line;
        const int fragments = random.bounded(kMaxLongFragments + 1);
        for (int index = 0; index < fragments; ++index) {
            line += QString::fromUtf8(kFragments[random.bounded(fragmentCount)]);
        }
        SyntaxStatementList fromList;
        const SyntaxMessageList listMessages =
            checker.Tokenize(fromList, SplitLineTokens(lineNumber, line));
        SyntaxStatementList asSplit;
        // Each statement arrives through the callback and is copied into asSplit; the messages
        // come back as the return value, as with Tokenize.
        const SyntaxMessageList splitMessages =
            checker.TokenizeLine(lineNumber, line, [&asSplit](SyntaxStatement& statement) {
                asSplit.append(statement);
            });
        ASSERT_EQ(RenderExactly(asSplit), RenderExactly(fromList)) << line.toStdString();
        ASSERT_EQ(RenderMessages(splitMessages), RenderMessages(listMessages))
            << line.toStdString();
    }
}

TEST(RandomLines, TheShippedLanguageToo)
{
    // The lookups below take no path, so the data folder is set before the first of them. The
    // asserts on the controller's name and on the instructions stop the test when nothing was
    // found, since random lines checked against an empty language would prove little.
    qputenv("TERVO_DATA_DIR", ShippedDataDir().toLocal8Bit());
    const ControllerInfo controller = ControllerInfoByName(QStringLiteral("VXR4080"));
    ASSERT_FALSE(controller.name.isEmpty());
    CommandNameSet names;
    names.Reload(controller.codeSet);
    SyntaxChecker checker;
    checker.SetDevice(controller, names.operators, names.operands, names.functions, names.keywords,
                      names.subroutines);
    SyntaxRuleSet rules;
    rules.SetController(controller);
    ASSERT_FALSE(rules.instructions.isEmpty());
    CheckRandomLines(checker, rules);
}

}  // namespace
