/*
 * Turns a table of colours and flags into the default text formats, numbered from 1 by position,
 * so the order of the rows ties each format to its type.
 */
#include "shell/settings/SyntaxFormatEntry.h"

#include <QBrush>
#include <QFont>

namespace {

constexpr int kBoldWeight = 75;
constexpr int kNormalWeight = 0;  // the stored form of the normal weight

struct DefaultFormat {
  Qt::GlobalColor colour;
  bool italic;
  bool bold;
};

// In type order, from 1 (Comment) to 9 (AutoSub).
constexpr DefaultFormat kDefaults[] = {
    {Qt::darkGreen, true, false},    // Comment
    {Qt::darkGreen, false, false},   // String
    {Qt::blue, false, false},        // Number
    {Qt::darkBlue, false, true},     // Keyword
    {Qt::red, false, false},         // Label
    {Qt::magenta, false, false},     // Function
    {Qt::darkMagenta, false, true},  // Operator
    {Qt::blue, true, false},         // Operand
    {Qt::red, true, true},           // AutoSub
};

SyntaxFormatEntry MakeEntry(int type, Qt::GlobalColor colour, bool italic, bool bold) {
  SyntaxFormatEntry entry;
  entry.type = type;
  entry.format.setForeground(QBrush(colour));
  entry.format.setFontItalic(italic);
  // The weight is set for plain entries too, so each default carries the property explicitly.
  entry.format.setFontWeight(bold ? kBoldWeight : kNormalWeight);
  return entry;
}

}  // namespace

QList<SyntaxFormatEntry> DefaultSyntaxFormats() {
  QList<SyntaxFormatEntry> formats;
  // Counts along with the table: the fourth row, dark blue and bold, becomes type 4, Keyword.
  int type = 1;
  for (const DefaultFormat& format : kDefaults) {
    formats.append(MakeEntry(type++, format.colour, format.italic, format.bold));
  }
  return formats;
}
