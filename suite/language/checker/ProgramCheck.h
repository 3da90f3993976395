#pragma once

#include <QString>

#include <functional>

#include "language/checker/SyntaxChecker.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxMessage.h"

// Checks every statement of every line of a program (the highlighter looks only at the
// first statement of a line). Lines are numbered from 0; a column of -1 means the end of
// the line. Lexical messages of a line come before those of its statements.
SyntaxMessageList CheckProgramText(const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules);

// The same, handing the messages of each line to `take` as soon as the line is checked (with
// nothing when it has none): a long program is then never held as a list of lines, tokens or
// messages. The line ends are CR LF, LF or CR.
void CheckProgramLines(const QString& text, const SyntaxChecker& checker,
                       const SyntaxRuleSet& rules,
                       const std::function<void(const SyntaxMessageList&)>& take);

// Checks one line; `statements` receives its statements with their final status.
SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules, SyntaxStatementList& statements);

// Checks one line, keeping none of its statements: each is checked and dropped as soon as the
// tokenizer has finished it.
SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules);
