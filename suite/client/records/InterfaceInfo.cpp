/*
 * Copies the service's interface record into Qt types, going through local fields so that no
 * member changes before the whole payload has decoded.
 */
#include "client/records/InterfaceInfo.h"

#include "common/InterfaceInfoRecord.h"

bool InterfaceInfo::Decode(const QByteArray& payload)
{
    tervo::InterfaceInfoFields fields;
    if (!tervo::DecodeInterfaceInfo(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                    payload.size(), fields))
        return false;
    key = fields.Address;
    address = QString::fromLatin1(fields.AddressText);
    netmask = QString::fromLatin1(fields.NetMask);
    broadcast = QString::fromLatin1(fields.Broadcast);
    return true;
}
