#pragma once

#include "tools/monitor/watch/WatchArrayQuery.h"

#include <QList>

// What the Watch reads of one window by command: its array queries and whether it has
// variables.
struct WatchPollSet {
    int window = 0;
    QList<WatchArrayQuery> queries;
    bool hasVariables = false;
};
