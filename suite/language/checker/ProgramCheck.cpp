/*
 * Runs program text through the tokenizer and the rule set and hands back the messages.
 * CheckProgramText collects what CheckProgramLines delivers line by line; the latter cuts the text
 * at its line ends and passes each line to the CheckProgramLine that keeps no statements. Both
 * forms of CheckProgramLine go through CheckLineStatements, which checks each statement inside the
 * tokenizer's callback.
 */
#include "language/checker/ProgramCheck.h"

namespace {

// Tokenizes a line and checks each statement when it is finished; `keep` sees each checked one.
SyntaxMessageList CheckLineStatements(int line, const QString& text, const SyntaxChecker& checker,
                                      const SyntaxRuleSet& rules, const StatementSink& keep)
{
    SyntaxMessageList statementMessages;
    SyntaxMessageList messages = checker.TokenizeLine(line, text, [&](SyntaxStatement& statement) {
        // Rule messages gather apart from the lexical ones, which TokenizeLine returns only after
        // the last statement. The check runs before `keep`, so that a kept copy has its final
        // status.
        statementMessages += rules.CheckStatement(statement);
        if (keep) {
            keep(statement);
        }
    });
    return messages + statementMessages;
}

}  // namespace

SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules, SyntaxStatementList& statements)
{
    return CheckLineStatements(
        line, text, checker, rules,
        [&statements](SyntaxStatement& statement) { statements.append(statement); });
}

SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules)
{
    return CheckLineStatements(line, text, checker, rules, StatementSink());
}

void CheckProgramLines(const QString& text, const SyntaxChecker& checker,
                       const SyntaxRuleSet& rules,
                       const std::function<void(const SyntaxMessageList&)>& take)
{
    const QChar cr = QLatin1Char('\r');
    const QChar lf = QLatin1Char('\n');
    int line = 0;
    int begin = 0;
    while (begin < text.size()) {
        int end = begin;
        while (end < text.size() && text.at(end) != cr && text.at(end) != lf) {
            ++end;
        }
        take(CheckProgramLine(line, text.mid(begin, end - begin), checker, rules));
        ++line;
        // The line end of the last line opens no new line.
        const bool crLf = end + 1 < text.size() && text.at(end) == cr && text.at(end + 1) == lf;
        // For "A\r\nB", `end` is 1 and the next line begins at 3. When the text stops without a
        // line end, `begin` passes its size and the loop ends.
        begin = end + (crLf ? 2 : 1);
    }
    if (text.isEmpty()) {
        take(CheckProgramLine(0, QString(), checker, rules));  // an empty program is one empty line
    }
}

SyntaxMessageList CheckProgramText(const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules)
{
    SyntaxMessageList messages;
    CheckProgramLines(text, checker, rules,
                      [&messages](const SyntaxMessageList& line) { messages += line; });
    return messages;
}
