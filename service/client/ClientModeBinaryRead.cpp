// Reading one request packet of a binary session.

#include <algorithm>

#include "client/ClientModeBinary.h"
#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "net/CTcpCore.h"

using namespace tervo;

namespace {

// ReadExact reports its count in a result code, so longer data is read in pieces.
constexpr int kDataPieceSize = 16384;

// Throws away what the peer sent of a spoiled request, until it pauses or closes: the next
// bytes after a pause are taken as the start of a new request.
void DrainSocket(CTcpCore& socket)
{
    std::uint8_t chunk[kDrainChunkSize];
    for (;;) {
        // Bytes already buffered are discarded without waiting. The socket is waited on only when
        // the buffer is empty, and a timeout, a close or an error there ends the drain.
        if (socket.BufferedCount() == 0 && socket.FillBuffer(kDrainWaitMs) <= 0) return;
        if (socket.TakeBuffered(chunk, sizeof chunk) <= 0) return;
    }
}

TervoError CheckPreamble(const PacketPreamble& preamble)
{
    if (preamble.Version != PROTOCOL_VERSION) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp",
                 "Header Version error: read %2.2x expecting %2.2X", preamble.Version,
                 PROTOCOL_VERSION);
        return ERR_PROTOCOL_VERSION;
    }
    if (preamble.Marker != PKT_SHORT && preamble.Marker != PKT_DATA) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp",
                 "Invalid Packet error: Version=%2.2i Type=%2.2X", preamble.Version,
                 preamble.Marker);
        return ERR_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

TervoError ReadHeader(CTcpCore& socket, DataHeader& header)
{
    std::uint8_t bytes[kDataHeaderSize];
    const TervoError read = socket.ReadExact(bytes, sizeof bytes, kPacketPartWaitMs);
    // Any failure here, a timeout included, becomes ERR_LENGTH. ProcClientModeBinary therefore
    // reports a stalled header as an error and does not take it for an idle poll.
    if (read < 0) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp",
                 "Data Header Lengh error: read %i expecting %i", read,
                 static_cast<int>(kDataHeaderSize));
        return ERR_LENGTH;
    }
    ReadDataHeader(bytes, sizeof bytes, header);
    return RESULT_OK;
}

TervoError ReadData(CTcpCore& socket, int size, ByteBuffer& data)
{
    // The extra zeroed byte leaves a NUL behind the data, whatever the client sent.
    ByteBuffer buffer = AllocateZeroed(static_cast<std::size_t>(size) + 1);
    if (!buffer) return ERR_NO_MEMORY;
    for (int done = 0; done < size;) {
        // For example, 40000 bytes are read as pieces of 16384, 16384 and 7232, each call with its
        // own 500 ms wait.
        const int piece = std::min(size - done, kDataPieceSize);
        const TervoError read = socket.ReadExact(buffer.get() + done, piece, kPacketPartWaitMs);
        if (read < 0) {
            TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp",
                     "Read error: %i, expecting %i bytes", read, size);
            // The code is passed on unchanged, so a timeout in the data reaches
            // ProcClientModeBinary as ERR_TIMEOUT and the session carries on.
            return read;
        }
        done += piece;
    }
    // Handed over only when complete: after a failed read the request holds no partial data.
    data = std::move(buffer);
    return RESULT_OK;
}

// Everything after a complete preamble.
TervoError ReadRest(CTcpCore& socket, BinaryRequest& request)
{
    TervoError result = CheckPreamble(request.Preamble);
    // A PKT_SHORT packet ends with its preamble, so nothing more is read and the zeroed header
    // stands.
    if (result != RESULT_OK || request.Preamble.Marker == PKT_SHORT) return result;
    result = ReadHeader(socket, request.Header);
    if (result != RESULT_OK) return result;
    request.HasHeader = true;
    if (request.Header.DataSize == 0) return RESULT_OK;
    return ReadData(socket, request.Header.DataSize, request.Data);
}

}  // namespace

TervoError ReadCmdTcp(CTcpCore* socket, BinaryRequest& request)
{
    // Clears whatever an earlier read left in the request, so that each early return below hands
    // back an empty one.
    request.Preamble = PacketPreamble{};
    request.HasHeader = false;
    request.Header = DataHeader{};
    request.Data.reset();
    if (socket == nullptr || !socket->IsAttached()) return ERR_CLOSED;

    std::uint8_t preamble[kPreambleSize];
    TervoError result = socket->ReadExact(preamble, sizeof preamble, kPreambleWaitMs);
    // Leaves before the logging and the drain, which keeps the regular polls of an idle session
    // silent and quick.
    if (result == ERR_TIMEOUT) return ERR_TIMEOUT;  // idle: no request has started
    if (result < 0) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp",
                 "Header Lengh error: read %i expecting %i", result,
                 static_cast<int>(kPreambleSize));
    } else {
        ReadPreamble(preamble, sizeof preamble, request.Preamble);
        result = ReadRest(*socket, request);
    }
    if (result == RESULT_OK) return RESULT_OK;
    TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ReadCmdTcp", "Dumping TCP command");
    // The rest of the bad packet may still be arriving. Left in the socket, its bytes would be
    // read as the preamble of the next request.
    DrainSocket(*socket);
    request.Data.reset();
    return result;
}
