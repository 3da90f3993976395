#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// One command that reads array elements of one window: a list command "MG a[1],a[5]" for
// scattered elements or a range command "QU a[],6,7,1" for a run of consecutive ones.
struct WatchArrayQuery {
    enum State {
        StateEmpty = 0,   // building: nothing yet
        StateSingle = 1,  // building: one element
        StateList = 2,    // "MG name[i],name[j]..."
        StateRange = 3,   // "QU name[],first,last,1"
    };
    int state = StateEmpty;
    QString name;
    int first = 0;    // inclusive
    int last = 0;     // inclusive
    QString command;  // ends in "\r" once built
    QString result;   // the cleaned reply of the last poll, or empty
};

// A list command stays below this many characters (without its "\r").
constexpr int kWatchListCommandLimit = 75;

// The queries for one array's watched element indexes, in ascending order.
QList<WatchArrayQuery> BuildArrayQueries(const QString& name, const QList<int>& indexes);

// The values a query's result gives the watched indexes it covers, as (index, value) pairs in
// index order. List replies are split at single spaces and only watched indexes take a value;
// range replies are split at ',' by position. A result with '?' gives every index the empty
// value, and so do missing values.
QList<QPair<int, QString>> AssignQueryValues(const WatchArrayQuery& query,
                                             const std::function<bool(int)>& isWatched);
