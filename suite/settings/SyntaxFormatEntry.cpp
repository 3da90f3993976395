/*
 * Builds the default syntax formats from a constant table, one entry per row in table order, as a
 * fresh list that the caller may change.
 */
#include "settings/SyntaxFormatEntry.h"

#include <QColor>
#include <QFont>

namespace {

struct SyntaxFormatDefault {
    int type;
    Qt::GlobalColor colour;
    bool italic;
    bool bold;
};

// The size is fixed by kSyntaxFormatTypeCount: one row too many does not compile, but one too few
// does, and leaves a zeroed last row with type 0, which is no valid type.
const SyntaxFormatDefault kDefaults[kSyntaxFormatTypeCount] = {
    {1, Qt::darkGreen, true, false},    // Comment
    {2, Qt::darkGreen, false, false},   // String
    {3, Qt::blue, false, false},        // Number
    {4, Qt::darkBlue, false, true},     // Keyword
    {5, Qt::red, false, false},         // Label
    {6, Qt::magenta, false, false},     // Function
    {7, Qt::darkMagenta, false, true},  // Operator
    {8, Qt::blue, true, false},         // Operand
    {9, Qt::red, true, true},           // AutoSub
};

}  // namespace

QList<SyntaxFormatEntry> DefaultSyntaxFormats()
{
    QList<SyntaxFormatEntry> entries;
    for (const SyntaxFormatDefault& value : kDefaults) {
        SyntaxFormatEntry entry;
        entry.type = value.type;
        entry.format.setForeground(QBrush(QColor(value.colour)));
        entry.format.setFontItalic(value.italic);
        entry.format.setFontWeight(value.bold ? QFont::Bold : QFont::Normal);
        entries.append(entry);
    }
    return entries;
}
