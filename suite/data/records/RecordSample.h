#pragma once
// One sample of a record channel: when, the raw value, and the slope at it.

#include <QtGlobal>

struct RecordSample {
    qint32 time = 0;          // the caller's time stamp
    qint64 value = 0;         // the field's raw value, unscaled
    double derivative = 0.0;  // filled in when the next sample arrives; 0 for the first two
};
