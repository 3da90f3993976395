#pragma once

#include "data/records/RecordFieldDescriptor.h"

#include <QString>
#include <QStringList>

// One map set of "map.xml" as the Watch reads it (no controller: blocks are never cut down),
// kept for the Watch's life.
struct WatchMapSet {
    QString name;
    RecordFieldTable table;  // key -> descriptor
    QStringList keys;        // in map order
};
