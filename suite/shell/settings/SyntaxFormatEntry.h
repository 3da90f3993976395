#pragma once

#include <QList>
#include <QTextCharFormat>

// The character format of one syntax format type of the editor preferences.
// `type` is a syntax format type: 1 Comment, 2 String, 3 Number, 4 Keyword, 5 Label,
// 6 Function, 7 Operator, 8 Operand, 9 AutoSub (the command set's format names).
struct SyntaxFormatEntry {
  int type = 0;
  QTextCharFormat format;
};

// The nine default formats in type order (foreground, italic and weight only).
QList<SyntaxFormatEntry> DefaultSyntaxFormats();
