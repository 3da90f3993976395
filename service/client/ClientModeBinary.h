#pragma once
// The BINARY mode of a session: one request packet at a time. The step itself,
// ProcClientModeBinary, is declared in ClientModes.h; this file holds the packet reader.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/BufferHelpers.h"

class CClient;
class CTcpCore;

// No preamble within this time is an idle poll, not an error.
constexpr int kPreambleWaitMs = 1000;
// A header or data that stops arriving for this long spoils the request.
constexpr int kPacketPartWaitMs = 500;
// The drain of a spoiled request: waits this long for more, discards this much per read.
constexpr int kDrainWaitMs = 100;
constexpr int kDrainChunkSize = 1024;
// How long a waiting session sleeps on its reply queue before giving the loop a turn.
constexpr std::uint32_t kReplyWaitMs = 1000;

// One request as read from the socket. Without header (a PKT_SHORT packet) the header is all
// zero, that is command NONE.
struct BinaryRequest {
    tervo::PacketPreamble Preamble{};
    bool HasHeader = false;
    tervo::DataHeader Header{};  // Wait and DataSize in host order
    ByteBuffer Data;             // Header.DataSize bytes and a NUL; none without data
};

// Reads one request. 0; -201 when no request started within 1000 ms, or when its data stopped
// arriving (the request is then drained and dropped); -14 when the peer closed; -591 for a
// foreign version, -10 for a foreign marker, -207 for a missing header, each after draining
// the socket, and the socket's error for a failed read.
TervoError ReadCmdTcp(CTcpCore* socket, BinaryRequest& request);
// Hands a request that ReadCmdTcp read to the device (DATA) or to its command handler: the
// second half of a BINARY step. The handler's result, as for ExecuteCmd.
TervoError DispatchBinaryRequest(CClient& session, const BinaryRequest& request);
