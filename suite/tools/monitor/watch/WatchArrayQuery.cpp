/*
 * Packs an array's watched indexes into read commands and later matches each reply to its indexes.
 * BuildArrayQueries feeds the indexes one by one to Extend, which grows a single query under
 * construction; when an index does not fit, Close finishes that query and moves it to the list.
 * AssignQueryValues works on a finished query whose result has been filled in, and reads the reply
 * by the state and the first and last index set while building.
 */
#include "tools/monitor/watch/WatchArrayQuery.h"

#include <QStringList>

namespace {

QString Label(int index)
{
    return QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString RangeCommand(const QString& name, int first, int last)
{
    return QStringLiteral("QU ") + name + QStringLiteral("[],") + QString::number(first) +
           QLatin1Char(',') + QString::number(last) + QStringLiteral(",1");
}

// Ends the query under construction and adds it to the list.
void Close(WatchArrayQuery& current, QList<WatchArrayQuery>& queries)
{
    // A lone element goes out as a list of one, so a closed query is either a list or a range, the
    // two forms AssignQueryValues tells apart.
    if (current.state == WatchArrayQuery::StateSingle) current.state = WatchArrayQuery::StateList;
    current.command += QLatin1Char('\r');
    queries.append(current);
    const QString name = current.name;
    current = WatchArrayQuery();
    current.name = name;
}

// Adds one element to the query under construction; false when the query had to be closed
// first and the element must be taken again.
bool Extend(WatchArrayQuery& current, int index, QList<WatchArrayQuery>& queries)
{
    const QString element = current.name + Label(index);
    switch (current.state) {
    case WatchArrayQuery::StateEmpty:
        current.first = current.last = index;
        current.command = QStringLiteral("MG ") + element;
        current.state = WatchArrayQuery::StateSingle;
        return true;
    case WatchArrayQuery::StateSingle:
        // Indexes 6 and 7 turn "MG a[6]" into "QU a[],6,7,1", while 1 and 5 give "MG a[1],a[5]".
        if (index == current.first + 1) {
            current.command = RangeCommand(current.name, current.first, index);
            current.state = WatchArrayQuery::StateRange;
        } else {
            current.command += QLatin1Char(',') + element;
            current.state = WatchArrayQuery::StateList;
        }
        current.last = index;
        return true;
    case WatchArrayQuery::StateList:
        // A direct neighbour ends the list so that a run can start: 1, 5, 6, 7 gives "MG
        // a[1],a[5]" and then "QU a[],6,7,1".
        if (index != current.last + 1 &&
            current.command.size() + element.size() < kWatchListCommandLimit) {
            current.command += QLatin1Char(',') + element;
            current.last = index;
            return true;
        }
        break;
    case WatchArrayQuery::StateRange:
        if (index == current.last + 1) {
            current.last = index;
            current.command = RangeCommand(current.name, current.first, index);
            return true;
        }
        break;
    }
    Close(current, queries);
    return false;
}

}  // namespace

QList<WatchArrayQuery> BuildArrayQueries(const QString& name, const QList<int>& indexes)
{
    QList<WatchArrayQuery> queries;
    WatchArrayQuery current;
    current.name = name;
    for (int index : indexes) {
        // The second call succeeds because Close left the query empty, and an empty query takes
        // any index.
        if (!Extend(current, index, queries)) Extend(current, index, queries);
    }
    if (current.state != WatchArrayQuery::StateEmpty) Close(current, queries);
    return queries;
}

QList<QPair<int, QString>> AssignQueryValues(const WatchArrayQuery& query,
                                             const std::function<bool(int)>& isWatched)
{
    QStringList values;
    // Empty parts are kept in both splits, so a gap in the reply does not shift the values after
    // it.
    if (!query.result.contains(QLatin1Char('?'))) {
        values = query.state == WatchArrayQuery::StateRange
                     ? query.result.split(QLatin1Char(','), Qt::KeepEmptyParts)
                     : query.result.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    }
    QList<QPair<int, QString>> assigned;
    int valueIndex = 0;
    for (int index = query.first; index <= query.last; ++index) {
        // A range reply has a value for every index; a list reply only for the listed ones.
        const int position =
            query.state == WatchArrayQuery::StateRange ? index - query.first : valueIndex;
        // For a list, the watched indexes must still be the ones it was built from: with "MG
        // a[1],a[5]" and the reply "10 20", 2 to 4 are skipped without advancing valueIndex, so 5
        // takes the second value.
        if (!isWatched(index)) continue;
        const QString value = position < values.size() ? values[position].trimmed() : QString();
        assigned.append({index, value});
        ++valueIndex;
    }
    return assigned;
}
