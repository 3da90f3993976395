/*
 * Copies the service's client info record into Qt types, by way of a local set of fields, so that
 * a payload refused by the decoder leaves the earlier values standing.
 */
#include "client/records/ConnectionInfo.h"

#include "common/ClientInfoRecord.h"

bool ConnectionInfo::Decode(const QByteArray& payload)
{
    tervo::ClientInfoFields fields;
    if (!tervo::DecodeClientInfo(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                 payload.size(), fields))
        return false;
    id = fields.Id;
    address = QString::fromLatin1(fields.Address);
    requesterKind = fields.Kind;
    transport = fields.Transport;
    lastByte = fields.Last;
    spare = fields.Spare;
    connectionId = fields.ConnectionId;
    connection = QString::fromLatin1(fields.Connection);
    return true;
}
