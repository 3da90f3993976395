#pragma once

#include <QByteArray>
#include <QtGlobal>

// The progress of one update-mode or firmware-mode transfer as the service reports it after
// every step (the EVT_IO_STATUS payload). All fields zero means no status yet.
struct TransferStatus {
    qint16 result = 0;            // the service's result for the last step
    quint16 requestsHandled = 0;  // requests of the transfer handled, the first one included
    quint32 bytesWritten = 0;     // bytes of the transfer written to the controller
    quint32 reserved = 0;         // always 0
    quint16 requestsQueued = 0;   // requests waiting in the connection's queue
    quint16 queueCapacity = 0;    // the service sends 1000

    // Decodes the first 16 bytes of an EVT_IO_STATUS payload; false for a shorter one.
    static bool Decode(const QByteArray& payload, TransferStatus& status);
};
