#pragma once

#include <QList>
#include <QTextCharFormat>

// The character format of one syntax format type (1 Comment ... 9 AutoSub) of the preferences.
// Only the foreground brush, the italic flag and the font weight are used.
struct SyntaxFormatEntry {
    int type = 0;
    QTextCharFormat format;
};

// Number of syntax format types: 1 to 9.
constexpr int kSyntaxFormatTypeCount = 9;

// The nine default entries in type order.
QList<SyntaxFormatEntry> DefaultSyntaxFormats();
