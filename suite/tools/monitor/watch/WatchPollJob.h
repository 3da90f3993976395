#pragma once

#include "tools/monitor/watch/WatchArrayQuery.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One turn of the polling rotation for one window: the commands that read its arrays and
// variables, and, once its poller has sent them, what came back. The Watch builds it from the
// window's rows, the poller fills the results, and the Watch writes them into the rows.
struct WatchPollJob {
    int window = 0;
    QList<WatchArrayQuery> queries;  // each query's result: its cleaned reply, empty when failed
    QStringList variables;           // the names of the window's variable rows, in row order
    QStringList variableValues;      // one per name: the cleaned reply, empty when failed
};

Q_DECLARE_METATYPE(WatchPollJob)
