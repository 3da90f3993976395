/*
 * Collects the labels of a program line by line with one regular expression, for a text document
 * or a list of lines, and returns them sorted by their matched text.
 */
#include "tools/program/editor/ProgramLabels.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// The line "#LOOP;#A" gives "#LOOP" and ";#A", while "#ABCDEFGHI" gives "#ABCDEFG", cut after
// seven characters.
void AddLineLabels(const QString& text, int line, QList<ProgramLabel>& labels)
{
    // '^' is the start of the line: each line is searched on its own.
    static const QRegularExpression label(QStringLiteral("(^|;)#\\s*([A-Z]|[a-z]|[0-9]|[_]){1,7}"));
    if (!text.contains(QLatin1Char('#'))) return;
    QRegularExpressionMatchIterator matches = label.globalMatch(text);
    while (matches.hasNext())
        labels.append({matches.next().captured(0), line});
}

void SortByText(QList<ProgramLabel>& labels)
{
    // The stable sort keeps labels of equal text in line order. A label with ';' in front sorts
    // behind those starting with '#'.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const ProgramLabel& a, const ProgramLabel& b) { return a.text < b.text; });
}

}  // namespace

QList<ProgramLabel> FindProgramLabels(const QTextDocument& document)
{
    QList<ProgramLabel> labels;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        AddLineLabels(block.text(), block.blockNumber(), labels);
    SortByText(labels);
    return labels;
}

QList<ProgramLabel> FindProgramLabels(const QStringList& lines)
{
    QList<ProgramLabel> labels;
    for (int line = 0; line < lines.size(); ++line)
        AddLineLabels(lines[line], line, labels);
    SortByText(labels);
    return labels;
}
