#pragma once
// One device as the service describes it: an entry of a device search (event 516), a BOOTP
// request, or the answer to INFO DEVICE.

#include <QByteArray>
#include <QMetaType>
#include <QString>

struct DeviceInfo {
    static constexpr quint16 kNoIndex = 0xFFFF;
    static constexpr quint32 kSerialUnknown = 0xFFFFFFFF;
    static constexpr quint8 kModelNone = 0;
    static constexpr quint8 kModelInvalid = 255;
    static constexpr quint8 kModelOs = 254;

    quint16 index = kNoIndex;  // index in the service's list of found devices
    quint16 connectionId = 0;  // the device's connection, 0 when none
    QString connection;        // connection string, options included
    QString address;           // address part of the connection string (INFO DEVICE only)
    quint8 modelId = kModelNone;
    QString modelName;
    quint32 serialNumber = kSerialUnknown;
    QString identityReply;         // the controller's answer to its identity query
    quint32 interfaceAddress = 0;  // the local interface a BOOTP request arrived on
    quint8 flag = 0;               // the service sends 64
    bool silent = false;
    bool dataRecords = true;
    bool interrupts = true;
    bool messages = true;

    bool HasModelId() const { return modelId != kModelNone && modelId != kModelInvalid; }
    bool HasModelId254() const { return modelId == kModelOs; }

    // Fills every field but the address from a DeviceInfoRecord payload; false (record
    // unchanged) when it does not decode. Texts are Latin-1.
    bool Decode(const QByteArray& payload);
};

Q_DECLARE_METATYPE(DeviceInfo)
