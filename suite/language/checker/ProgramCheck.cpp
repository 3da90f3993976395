#include "language/checker/ProgramCheck.h"

#include <QRegularExpression>

SyntaxMessageList CheckProgramLine(int line, const QString& text, const SyntaxChecker& checker,
                                   const SyntaxRuleSet& rules, SyntaxStatementList& statements) {
  SyntaxMessageList messages = checker.Tokenize(statements, SplitLineTokens(line, text));
  for (SyntaxStatement& statement : statements) {
    messages += rules.CheckStatement(statement);
  }
  return messages;
}

SyntaxMessageList CheckProgramText(const QString& text, const SyntaxChecker& checker, const SyntaxRuleSet& rules) {
  static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(kLineEnd);
  if (!lines.isEmpty() && lines.last().isEmpty() && text.size() > 0) {
    lines.removeLast();  // the line end of the last line opens no new line
  }
  SyntaxMessageList messages;
  for (int line = 0; line < lines.size(); ++line) {
    SyntaxStatementList statements;
    messages += CheckProgramLine(line, lines.at(line), checker, rules, statements);
  }
  return messages;
}
