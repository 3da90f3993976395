#pragma once
// One "type" of a data-record map: a named list of fields that typed fields expand into.
// Lives only while one map is read.

#include "data/records/RecordFieldDescriptor.h"

#include <QList>
#include <QString>

struct RecordTypeDef {
    QString name;
    int length = 0;                       // as the file gives it; the reader does not use it
    QList<RecordFieldDescriptor> fields;  // in document order, offsets relative to the type
};
