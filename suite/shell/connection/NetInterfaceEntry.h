#pragma once
// One network interface of the service's host as the connection browser keeps it (event 517);
// the assign-IP dialog receives it by value.

#include <QString>
#include <QtGlobal>

struct NetInterfaceEntry {
    QString label;    // "Interface <address>", or the device's description in the dialog
    quint32 key = 0;  // the key the service reports with the interface and each BOOTP request
    QString address;  // dotted IPv4 address
    QString netmask;  // dotted netmask
};
