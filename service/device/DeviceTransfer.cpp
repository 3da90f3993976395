/*
 * Carries one block of a streamed transfer to the controller for each request and reports the
 * outcome to the client. ProcTransferStep runs the step: it refuses the block if the transfer has
 * already failed, polls for leftover output, writes the block whole or in paced pieces, then waits
 * for an objection, with silence meaning success. The caller puts the block in CommandData and
 * CommandSize first. DownloadPackets, DownloadTotal and DownloadFailed in the context carry the
 * transfer's state from one request to the next. OpenUpdateLink separately opens the TCP link in
 * EthUpdate.
 */
#include "device/DeviceTransfer.h"

#include <cstring>

#include "common/EventCodes.h"
#include "common/EventPacket.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/CRequestQueue.h"
#include "core/CTervoLogger.h"
#include "core/GuardedList.h"
#include "core/ResultText.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "helper/TervoHelper.h"
#include "platform/Clock.h"

namespace {

using namespace tervo;

// Bytes starts zeroed and is one longer than the size asked of the transport, so even a full read
// ends in a NUL.
struct TransferRead {
    char Bytes[kTransferReadSize + 1] = {};
    std::uint16_t Count = 0;
    TervoError Result = RESULT_OK;
};

// A missing transport gives ERR_NOT_SUPPORTED, which Silent does not accept, so the step fails
// instead of passing for a quiet controller.
void ReadOnce(DeviceContext& context, TransferRead& read, std::uint16_t timeoutMs)
{
    CTransport* transport = ChooseTransport(context);
    if (transport == nullptr) {
        read.Result = ERR_NOT_SUPPORTED;
        return;
    }
    read.Result = transport->ReadResponse(read.Bytes, kTransferReadSize, &read.Count, timeoutMs);
}

// Both conditions matter: bytes that arrive along with a timeout are still an objection, and so is
// an error other than these two with no bytes.
bool Silent(const TransferRead& read)
{
    return read.Count == 0 && (read.Result == ERR_NO_DATA || read.Result == ERR_TIMEOUT);
}

// The controller objected (or the read failed): the step fails with what it said.
TervoError Objection(const TransferRead& read)
{
    // Output that was read successfully has no error code of its own: 12 bytes with result 0
    // become ERR_CANCELLED, while a negative read result is passed on unchanged.
    return read.Result < 0 ? read.Result : static_cast<TervoError>(ERR_CANCELLED);
}

std::uint16_t QueuedRequests(DeviceContext& context)
{
    if (context.Queue == nullptr) return 0;
    const std::int32_t count = GetListCount(*context.Queue);
    return static_cast<std::uint16_t>(count < 0 ? 0 : count);
}

// Writes one piece through WriteController: true when all of it went out.
bool WritePiece(DeviceContext& context, const std::uint8_t* piece, std::uint32_t size)
{
    // WriteController takes its input from the context, so the block's own pointer and size are
    // put back after each piece, also when the write failed.
    const std::uint8_t* savedData = context.CommandData;
    const std::uint32_t savedSize = context.CommandSize;
    context.CommandData = piece;
    context.CommandSize = size;
    WriteController(context);
    context.CommandData = savedData;
    context.CommandSize = savedSize;
    return context.LastResult >= 0;
}

// Writes the block in paced pieces. The first failed piece stops the block: the pieces after
// it would leave a hole in the transfer. Returns the bytes written before the failure.
std::uint32_t WritePaced(DeviceContext& context)
{
    const std::uint8_t* data = context.CommandData;
    const std::uint32_t size = context.CommandSize;
    std::uint32_t written = 0;
    while (written < size) {
        // DownloadTotal grows only after the whole block, so written must be tested too; otherwise
        // every piece of the first block would count as the first.
        const bool first = context.DownloadTotal == 0 && written == 0;
        const std::uint32_t limit = first ? kFirstPieceSize : kPacedPieceSize;
        // The last piece is whatever remains: with a limit of 400, a later block of 1000 bytes
        // goes out as 400, 400 and 200.
        const std::uint32_t piece = size - written < limit ? size - written : limit;
        if (!WritePiece(context, data + written, piece)) return written;
        written += piece;
        if (first)
            platform::SleepMs(context.IoMode == IO_FIRMWARE ? kFirstFirmwarePiecePauseMs
                                                            : kFirstPiecePauseMs);
        else
            platform::SleepMs(kPacedPiecePauseMs);
    }
    return written;
}

void LogStep(DeviceContext& context, std::uint32_t blockSize)
{
    TervoLog(LOG_TRACE, context.Device.Id, "ProcIos",
             "%s Data processed with error %i: Pkt[%i] Size[%i] TotalSize[%i]",
             GetIoModeStr(context.IoMode), context.LastResult,
             static_cast<int>(context.DownloadPackets), static_cast<int>(blockSize),
             static_cast<int>(context.DownloadTotal));
}

// The write and the acknowledgement of one block; answers the request. The status result.
TervoError WriteAndAcknowledge(DeviceContext& context, const tervo::DataHeader& header,
                               bool& acknowledged)
{
    const std::uint32_t blockSize = context.CommandSize;
    // If a paced block of 300 fails after 100 bytes and DownloadTotal was 1000, it becomes 1100;
    // an unpaced failure returns 0 and leaves it at 1000.
    const std::uint32_t written = WriteTransferBlock(context);
    // A failed write counts only what reached the controller before it.
    context.DownloadTotal += context.LastResult < 0 ? written : blockSize;
    LogStep(context, blockSize);
    if (context.LastResult < 0) {
        PostDeviceReply(context.IoOwner, header, nullptr, 0, context.LastResult);
        context.DownloadFailed = 1;
        return context.LastResult;
    }
    TransferRead ack;
    ReadOnce(context, ack, header.Wait);
    // Set once the block is fully written and the wait is over, even if the controller objected;
    // it decides whether ProcTransferStep pauses afterwards.
    acknowledged = true;
    if (Silent(ack)) {
        PostDeviceReply(context.IoOwner, header, nullptr, 0, RESULT_OK);
        return RESULT_OK;
    }
    const TervoError objection = Objection(ack);
    PostDeviceReply(context.IoOwner, header, ack.Bytes, ack.Count, objection);
    context.DownloadFailed = 1;
    return objection;
}

// Everything but the status event; the status result.
TervoError RunStep(DeviceContext& context, const tervo::DataHeader& header, bool& acknowledged)
{
    // A failure is final for the transfer: later blocks are answered without touching the
    // controller, since they would follow a gap.
    if (context.DownloadFailed != 0) {
        PostDeviceReply(context.IoOwner, header, nullptr, 0, ERR_CANCELLED);
        return ERR_CANCELLED;
    }
    // Output left over from the last block means the controller refused something in it.
    TransferRead leftover;
    // A timeout of 0 only polls, so a block is not delayed when nothing is left over.
    ReadOnce(context, leftover, 0);
    if (!Silent(leftover)) {
        const TervoError objection = Objection(leftover);
        PostDeviceReply(context.IoOwner, header, leftover.Bytes, leftover.Count, objection);
        context.DownloadFailed = 1;
        return objection;
    }
    return WriteAndAcknowledge(context, header, acknowledged);
}

}  // namespace

std::uint32_t WriteTransferBlock(DeviceContext& context)
{
    // The paced loop would not run for an empty block and would leave LastResult as it was, though
    // the caller judges the write by it.
    if (context.CommandSize == 0) {
        WriteController(context);
        return 0;
    }
    if (IsPacedTransfer(context)) return WritePaced(context);
    WriteController(context);
    return context.LastResult >= 0 ? context.CommandSize : 0;
}

bool IsPacedTransfer(const DeviceContext& context)
{
    const std::uint8_t model = context.Device.ModelId;
    // These model ids are paced without asking Family; for the others the answer may depend on the
    // current I/O mode.
    if (model == MODEL_UNKNOWN || model == MODEL_OS || model == MODEL_NONE) return true;
    return context.Family->PacesTransfer(context.IoMode);
}

void ProcTransferStep(DeviceContext& context, const RequesterInfo& requester,
                      const tervo::DataHeader& header)
{
    // Refused and failed blocks count as well, so RequestsDone is the number of requests handled,
    // not of blocks delivered.
    ++context.DownloadPackets;
    IoStatusData status;
    status.Result = context.LastResult;
    status.RequestsDone = context.DownloadPackets;
    status.BytesWritten = context.DownloadTotal;
    status.QueuedRequests = QueuedRequests(context);

    const std::uint32_t blockSize = context.CommandSize;
    bool acknowledged = false;
    status.Result = RunStep(context, header, acknowledged);
    status.BytesWritten = context.DownloadTotal;

    std::uint8_t bytes[kIoStatusDataSize];
    WriteIoStatusData(status, bytes);
    // The step's outcome travels inside the status data, so the event itself carries RESULT_OK
    // even for a failed step. It goes to the requester, while the reply goes to IoOwner.
    SendDeviceEvent(requester, context.Device, EVT_IO_STATUS, bytes, sizeof bytes, RESULT_OK);
    if (acknowledged) context.Family->PauseAfterTransferBlock(context, blockSize);
}

TervoError OpenUpdateLink(DeviceContext& context, std::uint32_t mode)
{
    char label[kLabelSize];
    GetDeviceLabel(context, label, sizeof label);
    TervoLog(LOG_TRACE, context.Device.Id, "SwitchIoCmdType",
             "Opening TCP connection for %s for %s", GetIoModeStr(mode), label);
    context.EthUpdate.EthInit();
    const TervoError result =
        context.EthUpdate.EthOpen(READ_MODE_DIRECT, ETH_TCP, context.Device.Address);
    if (result >= 0) return RESULT_OK;
    TervoLog(LOG_ERROR, context.Device.Id, "SwitchIoCmdType",
             "Failed to open TCP connection due to %s(%i)", GetErrorStr(result), result);
    // Closing and initialising again leaves the record as it was before the attempt, not half
    // open.
    context.EthUpdate.EthClose();
    context.EthUpdate.EthInit();
    return result;
}
