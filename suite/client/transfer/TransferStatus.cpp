/*
 * Turns one status payload into a TransferStatus; when the wire reader refuses the payload, the
 * result is false and `status` keeps its former values.
 */
#include "client/transfer/TransferStatus.h"

#include "common/EventPacket.h"

bool TransferStatus::Decode(const QByteArray& payload, TransferStatus& status)
{
    tervo::IoStatusData wire;
    if (!tervo::ReadIoStatusData(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                 static_cast<std::size_t>(payload.size()), wire))
        return false;
    // The cast makes the result signed: the 16 bits 0xFFFF read as -1.
    status.result = static_cast<qint16>(wire.Result);
    status.requestsHandled = wire.RequestsDone;
    status.bytesWritten = wire.BytesWritten;
    status.reserved = wire.Spare;
    status.requestsQueued = wire.QueuedRequests;
    status.queueCapacity = wire.Trailer;
    return true;
}
