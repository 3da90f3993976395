#pragma once
// One request or one reply of the command channel. Reset() restores the values below.

#include <QByteArray>

#include "common/ProtocolCodes.h"
#include "common/TervoProtocol.h"

struct PacketRecord {
    quint8 cmd = tervo::CMD_NONE;
    quint8 type = tervo::TYPE_NONE;
    quint8 ioMode = tervo::IO_NORMAL;
    QByteArray data;                 // request data, or the reply data gathered so far
    int wait = tervo::WAIT_DEFAULT;  // written into the request header's Wait field
    int seq = -1;                    // sequence id written, or read from the reply header

    void Reset() { *this = PacketRecord(); }
};
