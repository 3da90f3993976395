#pragma once
// One device of a data-record map, as DataRecordMap::ListDevices lists it.

#include <QString>

struct MapDeviceEntry {
    int id = 0;
    QString name;
    QString display;
};
