#pragma once
// This client's registration as the service reports it (the answer to INFO ID). The default
// value, all zero and empty, is the unregistered state.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include "common/TervoTypes.h"

struct ConnectionInfo {
    TervoId id = 0;            // the client's session id
    QString address;           // the session's own address as the service sees it ("cln:...")
    quint8 requesterKind = 0;  // the service sends 16
    quint8 transport = 0;      // 2 for TCP
    quint8 lastByte = 0;       // the service sends 255
    quint8 spare = 0;          // the service sends 0
    quint16 connectionId = 0;  // the device connection the session is attached to, 0 when none
    QString connection;        // that connection's connection string

    // Fills the record from a ClientInfoRecord payload; false (record unchanged) when it does
    // not decode. Texts are Latin-1.
    bool Decode(const QByteArray& payload);
};

Q_DECLARE_METATYPE(ConnectionInfo)
