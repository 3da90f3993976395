#pragma once
// One connection chosen in the connection browser, by its advanced dialog or its bookmark
// dialog; the launcher hands it to a connection page. A plain value, copied freely.

#include "client/records/DeviceInfo.h"

#include <QMetaType>
#include <QString>

struct ConnectionSelection {
    quint8 bookmark = 0;   // 1 when the bookmark dialog supplied a name
    quint8 commLog = 0;    // 1 to open the connection with a communication log
    QString bookmarkName;  // set for a bookmark row or a bookmark dialog's choice
    QString serverName;    // "Localhost"
    QString serverHost;    // "127.0.0.1"
    DeviceInfo device;     // only its connection string is filled (the browser's remembered
                           // selection also uses its serial number and model id)
};

Q_DECLARE_METATYPE(ConnectionSelection)
