/*
 * Turns the text replies to the two list commands into pairs, line by line. Both parsers share one
 * splitter that trims lines and drops blank ones, and a line that does not fit is left out without
 * failing the rest.
 */
#include "tools/monitor/source/SourceListReply.h"

#include <QStringList>

namespace {

QStringList ReplyLines(const QString& reply)
{
    QStringList lines;
    for (const QString& line : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines;
}

}  // namespace

QList<SourceListEntry> ParseVariableList(const QString& reply)
{
    QList<SourceListEntry> entries;
    for (const QString& line : ReplyLines(reply)) {
        // Empty parts count: "A=" is kept with an empty value, while "A=1=2" has three parts and
        // is skipped.
        const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (parts.size() == 2) entries.append({parts[0].trimmed(), parts[1].trimmed()});
    }
    return entries;
}

QList<SourceListEntry> ParseArrayList(const QString& reply)
{
    QList<SourceListEntry> entries;
    for (const QString& line : ReplyLines(reply)) {
        const int open = line.indexOf(QLatin1Char('['));
        if (open < 0) continue;
        const int close = line.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) continue;
        const QString name = line.left(open).trimmed();
        // The text between the brackets: "POS[16]" gives the pair "POS" and "16".
        const QString size = line.mid(open + 1, close - open - 1);
        bool isNumber = false;
        const int count = size.toInt(&isNumber);
        if (!name.isEmpty() && isNumber && count > 0) entries.append({name, size});
    }
    return entries;
}
