#pragma once

#include <QString>

#include "language/checker/SyntaxChecker.h"
#include "language/rules/SyntaxRuleSet.h"
#include "language/syntax/SyntaxMessage.h"

// Checks every statement of every line of a program (the highlighter looks only at the
// first statement of a line). Lines are numbered from 0; a column of -1 means the end of
// the line. Lexical messages of a line come before those of its statements.
SyntaxMessageList CheckProgramText(const QString& text, const SyntaxChecker& checker, const SyntaxRuleSet& rules);

// Checks one line; `statements` receives its statements with their final status.
SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules, SyntaxStatementList& statements);
