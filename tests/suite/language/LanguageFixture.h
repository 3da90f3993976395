/*
 * Builds the controller, checker and rule set that language tests share, and renders what the
 * checker returns as short strings that a test can compare whole. FixtureController feeds both
 * FixtureChecker and FixtureRules by default, so tokens and rules assume the same axis, thread and
 * I/O limits. RenderStatements goes through RenderToken for each token, while RenderStatuses and
 * RenderMessages show just the statuses or the messages. The fixture files are found through
 * LanguageFixtureDir, so TERVO_SOURCE_DIR must be set before a checker or a rule set is built.
 */
#pragma once

#include <QStringList>

#include "LanguageTestPaths.h"
#include "data/commands/CommandSetReader.h"
#include "data/catalogue/ControllerInfo.h"
#include "language/checker/ProgramCheck.h"
#include "language/checker/SyntaxChecker.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxVocabulary.h"

// The controller the checker tests assume: four axes, two planes, two imaginary axes, four
// threads, two Ethernet handles and I/O points 1 to 8.
inline ControllerInfo FixtureController()
{
    ControllerInfo controller;
    controller.name = QStringLiteral("Fixture");
    controller.maxAxis = 4;
    controller.maxPlane = 2;
    controller.maxImagine = 2;
    controller.maxThread = 4;
    controller.maxEthernet = 2;
    controller.diStart = controller.doStart = controller.aiStart = controller.aoStart = 1;
    controller.diEnd = controller.doEnd = controller.aiEnd = controller.aoEnd = 8;
    return controller;
}

// A checker with the fixture command set "TEST" of tests/suite/language/data/codeset.xml.
inline SyntaxChecker FixtureChecker(const ControllerInfo& controller = FixtureController())
{
    CommandSetReader reader(LanguageFixtureDir() + QStringLiteral("/codeset.xml"));
    // Loading comes before the lookups below; the entries are then fetched type by type because
    // SetDevice takes one list for each command type.
    reader.Load();
    const QString set = QStringLiteral("TEST");
    SyntaxChecker checker;
    checker.SetDevice(
        controller, reader.EntriesOf(set, CommandTypeOperator),
        reader.EntriesOf(set, CommandTypeOperand), reader.EntriesOf(set, CommandTypeFunction),
        reader.EntriesOf(set, CommandTypeKeyword), reader.EntriesOf(set, CommandTypeSubroutine));
    return checker;
}

// Rules from the fixture syntax.xml, bound to a controller. A test that gives FixtureChecker its
// own controller should pass the same one here, or the two work with different limits.
inline SyntaxRuleSet FixtureRules(const ControllerInfo& controller = FixtureController())
{
    SyntaxRuleSet rules(LanguageFixtureDir() + QStringLiteral("/syntax.xml"));
    rules.SetController(controller);
    return rules;
}

// A compact view of tokens: separators as 'c', words as Type:text, comments as Cm:text,
// the end of the line as EOL.
inline QString RenderToken(const SyntaxToken& token)
{
    // Indexed by token type, so the order must follow the TokenType values and the last entry must
    // belong to DataNumber, the upper bound tested below.
    static const char* const kWordTypes[] = {"V",  "Op", "Od", "Fn", "Kw", "Lb",
                                             "Au", "Ds", "Cm", "St", "Nm"};
    if (token.kind == TokenKind::EndOfLine) {
        return QStringLiteral("EOL");
    }
    if (token.kind == TokenKind::Separator) {
        return QLatin1Char('\'') + token.text + QLatin1Char('\'');
    }
    if (token.kind == TokenKind::Comment) {
        return QStringLiteral("Cm:") + token.text;
    }
    // A type outside the table is printed as its number instead of reading past the array. An
    // incomplete word gets a trailing '!', so an incomplete AB of type 0 reads V:AB!.
    const QString type = token.type >= 0 && token.type <= TokenType::DataNumber
                             ? QString::fromLatin1(kWordTypes[token.type])
                             : QString::number(token.type);
    return type + QLatin1Char(':') + token.text +
           (token.complete ? QString() : QStringLiteral("!"));
}

// "status: token token ..." per statement, statements joined by " || ".
inline QString RenderStatements(const SyntaxStatementList& statements)
{
    QStringList rendered;
    for (const SyntaxStatement& statement : statements) {
        QStringList tokens;
        for (const SyntaxToken& token : statement.tokens) {
            tokens.append(RenderToken(token));
        }
        rendered.append(QString::number(statement.status) + QStringLiteral(": ") +
                        tokens.join(QLatin1Char(' ')));
    }
    return rendered.join(QStringLiteral(" || "));
}

// Statuses alone, in statement order: two statements with statuses 0 and 2 give "0,2", and an
// empty list gives an empty string.
inline QString RenderStatuses(const SyntaxStatementList& statements)
{
    QStringList statuses;
    for (const SyntaxStatement& statement : statements) {
        statuses.append(QString::number(statement.status));
    }
    return statuses.join(QLatin1Char(','));
}

// "(level,column,text)" per message, joined by " ".
inline QString RenderMessages(const SyntaxMessageList& messages)
{
    QStringList rendered;
    for (const SyntaxMessage& message : messages) {
        // The text goes in last, so a percent sign and digit inside a message are not taken for a
        // placeholder.
        rendered.append(
            QStringLiteral("(%1,%2,%3)").arg(message.level).arg(message.column).arg(message.text));
    }
    return rendered.join(QLatin1Char(' '));
}
