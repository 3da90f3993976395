#pragma once
// One network interface of the service's host on which its BOOTP server listens (event 517).

#include <QByteArray>
#include <QMetaType>
#include <QString>

struct InterfaceInfo {
    quint32 key = 0;    // the IPv4 address as the service's operating system stores it
    QString address;    // dotted
    QString netmask;    // dotted
    QString broadcast;  // dotted

    // False (record unchanged) when the payload does not decode. Texts are Latin-1.
    bool Decode(const QByteArray& payload);
};

Q_DECLARE_METATYPE(InterfaceInfo)
