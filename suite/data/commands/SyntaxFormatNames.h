#pragma once
// The names of the editor's nine syntax formats; they key the formats in the preferences.

#include <QString>

enum SyntaxFormat : int {
    SyntaxFormatNone = 0,
    SyntaxFormatComment = 1,
    SyntaxFormatString = 2,
    SyntaxFormatNumber = 3,
    SyntaxFormatKeyword = 4,
    SyntaxFormatLabel = 5,
    SyntaxFormatFunction = 6,
    SyntaxFormatOperator = 7,
    SyntaxFormatOperand = 8,
    SyntaxFormatAutoSub = 9,
};

// "Comment" for 1 ... "AutoSub" for 9; empty for any other number.
QString SyntaxFormatName(int format);
// The number of a format name, letter case ignored; 0 for any other name.
int SyntaxFormatType(const QString& name);
