/*
 * Carries out requests on a controller's connection. ProcIos stores the requester and the command
 * in the DeviceContext and branches on IoMode; a command line goes through ProcCmdReply, which
 * writes it with WriteController, collects the answer with ReadController and GatherReply, and
 * posts it to IoOwner. CommandData, CommandSize and LastResult are the state these steps share:
 * the first two must be set before WriteController runs and are cleared afterwards, since the
 * bytes belong to the caller. Writing and reading each pick their transport through
 * ChooseTransport, so a change of mode takes effect at the next call. Nothing here locks the
 * context.
 */
#include "device/DeviceCommand.h"

#include <cstring>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/CThreadCore.h"
#include "core/ServiceNames.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceIoMode.h"
#include "device/DeviceTransfer.h"
#include "platform/Clock.h"
#include "transport/PciTransport.h"
#include "transport/SerialTransport.h"

namespace {

// The highest byte count WriteController reports in LastResult, where a negative value means
// failure.
constexpr std::int16_t kLargestResult = 0x7FFF;
// ReadResponse takes its room as 16 bits.
constexpr int kLargestRoom = 0xFFFF;

// UseUpdateLink keeps the update link chosen after the mode itself has ended, until
// ReleaseUpdateLink clears it. Other connection types give false whatever their mode.
bool UsesUpdateLink(const DeviceContext& context)
{
    return context.Device.Type == CONN_ETH_UDP &&
           (context.IoMode == tervo::IO_UPDATE || context.IoMode == tervo::IO_FIRMWARE ||
            context.UseUpdateLink != 0);
}

// Dumps a command to the service log under "<device label> CMD".
void DumpCommand(const DeviceRecord& device, const void* bytes, std::uint32_t count)
{
    // Dumps are written only at the levels below WARNING.
    if (!DeviceLogWanted(LOG_DEBUG)) return;
    char idName[kIdNameSize];
    GetIdStr(device.Id, idName, sizeof idName);
    Format512 label("%s:Dev[%s] CMD", idName, device.Connection);
    TervoDump(label, device.Id, bytes, static_cast<int>(count));
}

bool IsUnlimited(std::uint16_t wait)
{
    return wait >= kWaitUnlimitedFrom;
}

// The time-out of the next single read of a ReadController call.
std::uint16_t SliceFor(std::uint16_t wait, std::uint32_t elapsed)
{
    // The order of the tests matters: 0 must not be raised to the minimum slice, and an unlimited
    // Wait must not be treated as a budget. With a Wait of 100, 30 ms elapsed gives a slice of 70;
    // 95 ms elapsed gives 10, so the last read may run past the budget. The third test also keeps
    // the subtraction below from wrapping.
    if (wait == 0) return 0;
    if (IsUnlimited(wait)) return kUnlimitedReadSliceMs;
    if (elapsed + kMinReadSliceMs >= wait) return kMinReadSliceMs;
    return static_cast<std::uint16_t>(wait - elapsed);
}

// Polls without blocking. Any outcome other than a time-out counts as a stop, so a wait that fails
// also ends the read.
bool StopRequested(DeviceContext& context)
{
    return context.StopEvent != nullptr &&
           context.StopEvent->Wait(0) != platform::WaitResult::Timeout;
}

// An empty thread object does not count as an ended reader; only a thread that is there and no
// longer runs does.
bool ReaderEnded(const DeviceContext& context)
{
    return !context.BackgroundThread.Thread().IsEmpty() && !context.BackgroundThread.IsRunning();
}

// A reply is still open: wait for more of it, at most the pause, waking as soon as it comes.
void AwaitMoreReply(DeviceContext& context)
{
    CTransport* transport = ChooseTransport(context);
    // Without a transport there is nothing to wait on, so the same pause is slept to keep a
    // calling loop from spinning.
    if (transport == nullptr) {
        platform::SleepMs(kOpenReplyPauseMs);
        return;
    }
    transport->WaitForResponseData(kOpenReplyPauseMs);
}

void LogRead(DeviceContext& context, TervoError result, int bytes, std::uint32_t took,
             const std::uint8_t* data)
{
    if (!DeviceLogWanted(LOG_TRACE)) return;
    char label[kLabelSize];
    GetDeviceLabel(context, label, sizeof label);
    // Bytes or a real failure are logged with a preview. A time-out that brought nothing leaves no
    // line.
    if (bytes > 0 || (result < 0 && result != tervo::ERR_TIMEOUT)) {
        char preview[kDataPreviewSize];
        FormatDataPreview(preview, data, bytes, bytes);
        TervoLog(
            LOG_TRACE, context.Device.Id, "ReadController",
            "Controller(%s): %i bytes of data received with error code %i - took %i ms - Data[%s]",
            label, bytes, result, static_cast<int>(took), preview);
    } else if (result == tervo::RESULT_OK || result == tervo::ERR_NO_TERMINATOR) {
        TervoLog(LOG_TRACE, context.Device.Id, "ReadController",
                 "Controller(%s): failed to read due to %i - took %i ms", label, result,
                 static_cast<int>(took));
    }
}

// Turns a transport failure into 0 bytes written, so that WriteController needs only one
// comparison to detect both a failed and a short write.
std::uint32_t WriteAll(DeviceContext& context, const std::uint8_t* data, std::uint32_t size)
{
    CTransport* transport = ChooseTransport(context);
    if (transport == nullptr) return 0;
    const int result = WriteDeviceCmd(context.Device, *transport, data, size);
    return result > 0 ? static_cast<std::uint32_t>(result) : 0;
}

// Sets or clears the fixed-length reply on every record that can carry one.
void SetBinaryReplyAll(DeviceContext& context, std::uint16_t length)
{
    // Setting all four spares the caller from knowing which record ChooseTransport will pick for
    // the read, the Ethernet link or the update link.
    CTransport* records[] = {&context.Eth, &context.EthUpdate, &context.Serial, &context.Pci};
    for (CTransport* record : records) {
        if (length > 0)
            record->SetBinaryReply(length);
        else
            record->ClearBinaryReply();
    }
}

// Length of a binary data-record reply, from the controller's layout.
int BinaryReplyLength(const QzLayout& layout)
{
    constexpr int kReplyFrame = 5;
    // With Qz1 = 4, Qz4 = 28, Qz2 = 16 and Qz3 = 26 this gives 112 + 16 + 26 + 5 = 159 bytes.
    return layout.Qz1 * layout.Qz4 + layout.Qz2 + layout.Qz3 + kReplyFrame;
}

// Makes the next response a fixed-length binary record. -207 when the layout cannot be had or
// the record would not fit the transport's read buffer: a longer one would overflow it.
TervoError PrepareBinaryReply(DeviceContext& context)
{
    if (context.DataRecordLayout.Valid == 0 && !UpdateDataRecordInfo(context))
        return tervo::ERR_LENGTH;
    const int length = BinaryReplyLength(context.DataRecordLayout);
    // Must be tested on the int, before the length is narrowed to 16 bits below.
    if (length > kTransportPacketSize) {
        TervoLog(LOG_ERROR, context.Device.Id, "ProcCmdReply",
                 "Binary reply of %i bytes exceeds the read buffer of %i bytes", length,
                 static_cast<int>(kTransportPacketSize));
        return tervo::ERR_LENGTH;
    }
    SetBinaryReplyAll(context, static_cast<std::uint16_t>(length));
    return tervo::RESULT_OK;
}

// The thread serves only for its number in the log; a null one is logged as 0.
void LogModeFailure(DeviceContext& context, CThreadCore* thread)
{
    char label[kLabelSize];
    GetDeviceLabel(context, label, sizeof label);
    TervoLog(LOG_SYSTEM, context.Device.Id, "ProcIos",
             "Invalid connection mode for IO Thread %i Device %s Mode %s",
             thread != nullptr ? static_cast<int>(thread->ThreadId()) : 0, label,
             tervo::GetIoModeStr(context.IoMode));
}

// The update link of a UDP controller is kept for one request after the update or firmware
// mode ends; the request after that closes it.
void ReleaseUpdateLink(DeviceContext& context)
{
    if (context.UseUpdateLink != 0 && context.Device.Type == CONN_ETH_UDP) {
        char label[kLabelSize];
        GetDeviceLabel(context, label, sizeof label);
        TervoLog(LOG_TRACE, context.Device.Id, "ProcIos", "Shut down TCP connection for %s", label);
        context.EthUpdate.EthClose();
        context.EthUpdate.EthInit();
    }
    // Cleared outside the test, so that the flag does not stay set on a device that has no update
    // link to close.
    context.UseUpdateLink = 0;
}

// Serves both the one-shot binary reply and a delay start that failed. A refused switch is only
// logged; the request has been answered by then.
void SwitchBack(DeviceContext& context, std::uint32_t returnMode)
{
    if (!SwitchIoCmdType(context, returnMode, true))
        TervoLog(LOG_SYSTEM, context.Device.Id, "ProcIos", "Failed to disable Delay Mode");
}

// Answers as soon as the write is done, without reading anything from the controller. The answer
// carries 0 for success, not the byte count, and an empty command is answered with 0 whatever
// LastResult still holds.
void RunUnbuffered(DeviceContext& context, const RequesterInfo& requester,
                   const tervo::DataHeader& header)
{
    TervoError result = tervo::RESULT_OK;
    if (context.CommandSize > 0) {
        WriteController(context);
        if (context.LastResult < 0) result = context.LastResult;
    }
    PostDeviceReply(requester, header, nullptr, 0, result);
}

void RunCommand(DeviceContext& context, const RequesterInfo& requester, std::uint32_t returnMode,
                tervo::DataHeader& header)
{
    const bool binary = context.IoMode == tervo::IO_BINARY_REPLY;
    if (context.CommandSize > 0)
        ProcCmdReply(context, header);
    else
        PostDeviceReply(requester, header, nullptr, 0, tervo::RESULT_OK);
    // Must come after the command: while UseUpdateLink is set, ChooseTransport sends the command
    // and reads its reply over the update link. Releasing it earlier would move this request to
    // the other link.
    ReleaseUpdateLink(context);
    // The binary mode covers a single request, after which the connection returns to the caller's
    // mode.
    if (binary) SwitchBack(context, returnMode);
}

// The delay modes only send the command here; their replies come from the delay transfer.
void RunDelayStart(DeviceContext& context, const RequesterInfo& requester, std::uint32_t returnMode,
                   const tervo::DataHeader& header)
{
    if (context.CommandSize > 0) WriteController(context);
    if (context.LastResult >= 0) return;
    // A command that could not be sent has no delayed reply to wait for, so the failure is posted
    // at once and the delay mode is left.
    PostDeviceReply(requester, header, nullptr, 0, context.LastResult);
    SwitchBack(context, returnMode);
}

}  // namespace

CTransport* ChooseTransport(DeviceContext& context)
{
    // Only the Ethernet transport is ever exchanged for the update link; a null Transport is
    // returned as it is, and callers must test for it.
    if (context.Transport == &context.Eth && UsesUpdateLink(context)) return &context.EthUpdate;
    return context.Transport;
}

int WriteDeviceCmd(const DeviceRecord& device, CTransport& transport, const void* bytes,
                   std::uint32_t count)
{
    // Dumped before the write, so that the log shows the command even when the write fails.
    DumpCommand(device, bytes, count);
    return transport.WriteDevice(bytes, count);
}

void WriteController(DeviceContext& context)
{
    const std::uint8_t* data = context.CommandData;
    // A null pointer counts as nothing to write, whatever CommandSize says.
    const std::uint32_t size = data != nullptr ? context.CommandSize : 0;
    std::uint32_t written = 0;
    if (size == 0) {
        // A positive value is the byte count of an earlier write and would pass for bytes written
        // now; an earlier failure is kept.
        if (context.LastResult > 0) context.LastResult = tervo::RESULT_OK;
    } else {
        written = WriteAll(context, data, size);
        // Writing 12 of 20 bytes gives ERR_IO; a complete write of 40000 bytes is reported as
        // 32767.
        context.LastResult =
            written < size
                ? static_cast<TervoError>(tervo::ERR_IO)
                : static_cast<TervoError>(written > std::uint32_t(kLargestResult) ? kLargestResult
                                                                                  : written);
    }
    if (!DeviceLogWanted(LOG_TRACE)) return;
    char label[kLabelSize];
    char preview[kDataPreviewSize];
    GetDeviceLabel(context, label, sizeof label);
    FormatDataPreview(preview, data, static_cast<int>(size), static_cast<int>(size));
    TervoLog(LOG_TRACE, context.Device.Id, "WriteController",
             "Controller(%s): %i bytes of data written with error %i - Data[%s]", label,
             static_cast<int>(written), context.LastResult, preview);
}

TervoError ReadController(DeviceContext& context, void* buffer, int capacity, std::int16_t& count,
                          std::uint16_t wait)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // count is input as well as output: new bytes go behind those already there. A buffer that is
    // already full, such as 5120 of 5120, is refused here, which also ends the loops of
    // CommandController and GatherReply.
    if (bytes == nullptr || count < 0 || capacity - count < 1) return tervo::ERR_INVALID_ARGUMENT;
    CTransport* transport = ChooseTransport(context);
    if (transport == nullptr) return tervo::ERR_NOT_SUPPORTED;

    const std::int16_t before = count;
    const std::uint32_t start = platform::TickCount();
    TervoError result = tervo::RESULT_OK;
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around.
        const std::uint32_t elapsedBefore = platform::TickCount() - start;
        const int room = capacity - count;
        // Reached only in a read without limit, when unfinished pieces have filled the buffer; the
        // result of the last piece, ERR_NO_TERMINATOR, then stands.
        if (room < 1) break;
        std::uint16_t received = 0;
        result = transport->ReadResponse(
            bytes + count, static_cast<std::uint16_t>(room > kLargestRoom ? kLargestRoom : room),
            &received, SliceFor(wait, elapsedBefore));
        // The bytes of an unfinished response count too, so that the next read continues behind
        // them instead of overwriting them.
        if (result >= 0 || result == tervo::ERR_NO_TERMINATOR)
            count = static_cast<std::int16_t>(count + received);
        const std::uint32_t elapsed = platform::TickCount() - start;
        // A Wait of 50 that times out at exactly 50 ms is not yet spent: one more read of 10 ms
        // follows, and the call ends at about 60 ms.
        const bool spent = wait == 0 || (!IsUnlimited(wait) && elapsed > wait);
        if (result >= 0) {
            if (received > 0 || spent) break;
        } else if (result == tervo::ERR_NO_TERMINATOR) {
            // With a budget the unfinished reply goes back to the caller, which pauses and calls
            // again; without limit the loop reads on by itself.
            if (!IsUnlimited(wait)) break;
        } else if (result == tervo::ERR_TIMEOUT || result == tervo::ERR_NO_DATA) {
            // Both codes mean that nothing came, so callers have only one to test for.
            result = tervo::ERR_TIMEOUT;
            if (spent) break;
        } else {
            if (result == tervo::ERR_BUFFER_TOO_SMALL) result = tervo::ERR_NO_TERMINATOR;
            break;
        }
        // Reading on without limit: a stop of the I/O thread ends the wait, and so does the end
        // of the background reader (the link failed), after which no response can come.
        if (IsUnlimited(wait) && (StopRequested(context) || ReaderEnded(context))) {
            // Tested only after a pass that did not finish the read, so a complete response is
            // still delivered when a stop is pending. Pieces read before the stop remain in count.
            result = tervo::ERR_CANCELLED;
            break;
        }
    }
    // Logs only what this call added, not the bytes that were in the buffer before.
    LogRead(context, result, count - before, platform::TickCount() - start, bytes + before);
    return result;
}

TervoError CommandController(DeviceContext& context, const void* command, std::uint32_t length,
                             void* reply, int capacity, std::int16_t* replyLength,
                             std::uint16_t wait)
{
    std::int16_t unused = 0;
    std::int16_t& gathered = replyLength != nullptr ? *replyLength : unused;
    gathered = 0;
    context.CommandData = static_cast<const std::uint8_t*>(command);
    context.CommandSize = length;
    WriteController(context);
    // The context only borrowed the caller's buffer; the pointer must not stay behind once the
    // call is over.
    context.CommandData = nullptr;
    context.CommandSize = 0;
    if (context.LastResult < 0) return context.LastResult;

    if (reply == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    TervoError result = ReadController(context, reply, capacity, gathered, wait);
    // Each call continues behind the bytes in gathered and starts a new Wait, so a reply arriving
    // in pieces may take longer than one Wait in total.
    while (result == tervo::ERR_NO_TERMINATOR) {
        AwaitMoreReply(context);
        result = ReadController(context, reply, capacity, gathered, wait);
    }
    return result;
}

// "AB;CD\r" gives 2 and "\r\r" also gives 2. Null or empty input gives 0, for which GatherReply
// asks for no further read.
int CountCommands(const void* bytes, std::uint32_t size)
{
    const auto* text = static_cast<const std::uint8_t*>(bytes);
    int commands = 0;
    for (std::uint32_t i = 0; text != nullptr && i < size; ++i)
        if (text[i] == '\r' || text[i] == ';') ++commands;
    return commands;
}

int CountTerminators(const void* bytes, std::uint32_t size)
{
    const auto* text = static_cast<const std::uint8_t*>(bytes);
    int terminators = 0;
    for (std::uint32_t i = 0; text != nullptr && i < size; ++i)
        if (IsResponseTerminator(text[i])) ++terminators;
    return terminators;
}

// For "AB;CD\r", two commands, a first read of "1:" leaves one terminator missing; the next read
// adds "2:" and the loop ends. The Wait applies to each read, so a line of several commands may
// take several times as long.
TervoError GatherReply(DeviceContext& context, int commands, TervoError first, char* buffer,
                       int capacity, std::int16_t& length, std::uint16_t wait)
{
    TervoError result = first;
    int terminators = CountTerminators(buffer, static_cast<std::uint32_t>(length));
    for (;;) {
        // The one negative result that does not end the gathering: the controller is still
        // sending, so reading goes on while terminators are missing.
        if (result == tervo::ERR_NO_TERMINATOR) {
            if (terminators >= commands) break;
            AwaitMoreReply(context);
        } else if (result < 0 || terminators >= commands) {
            break;
        }
        const std::int16_t before = length;
        result = ReadController(context, buffer, capacity, length, wait);
        // The whole buffer is counted again, because length covers all the pieces so far.
        if (length > before)
            terminators = CountTerminators(buffer, static_cast<std::uint32_t>(length));
    }
    return result;
}

TervoError ProcCmdReply(DeviceContext& context, tervo::DataHeader& header)
{
    char reply[kReplyBufferSize + 1] = {};
    const bool binary = context.IoMode == tervo::IO_BINARY_REPLY;
    if (binary) {
        const TervoError prepared = PrepareBinaryReply(context);
        if (prepared < 0) {
            // The fixed length is set only when the preparation succeeds, so there is nothing to
            // clear on this path.
            PostDeviceReply(context.IoOwner, header, nullptr, 0, prepared);
            return prepared;
        }
    }
    const int commands = CountCommands(context.CommandData, context.CommandSize);
    std::int16_t length = 0;
    WriteController(context);
    TervoError result = context.LastResult;
    if (result >= 0) {
        result = ReadController(context, reply, kReplyBufferSize, length, header.Wait);
        // A binary record is a single read of known length, and its data may hold bytes equal to a
        // terminator, so they must not be counted.
        if (!binary)
            result = GatherReply(context, commands, result, reply, kReplyBufferSize, length,
                                 header.Wait);
    }
    // Done after a failed write or read too; otherwise the next text reply would be taken for a
    // record of fixed length.
    if (binary) SetBinaryReplyAll(context, 0);
    const TervoError posted = result < 0 ? result : TervoError{tervo::RESULT_OK};
    // Bytes gathered before a failure are posted along with its code, so the requester sees the
    // partial reply.
    PostDeviceReply(context.IoOwner, header, reply, static_cast<std::uint32_t>(length), posted);
    return result;
}

void ProcIos(DeviceContext& context, const RequesterInfo& requester, std::uint32_t* returnMode,
             tervo::DataHeader* header, const std::uint8_t* data, std::uint32_t size,
             CThreadCore* thread)
{
    // Must come first: ProcCmdReply posts to IoOwner, not to the requester passed in here.
    SetRequesterInfo(context.IoOwner, requester);
    context.CommandData = data;
    context.CommandSize = data != nullptr ? size : 0;
    // Without a mode to return to, the connection goes back to normal mode.
    const std::uint32_t back =
        returnMode != nullptr ? *returnMode : std::uint32_t{tervo::IO_NORMAL};
    switch (context.IoMode) {
    case 0:
        // Mode 0 is set when a connection is closed or fails to open. An earlier failure in
        // LastResult is kept, while the requester is told ERR_CLOSED in either case.
        if (context.LastResult >= 0) context.LastResult = tervo::ERR_CLOSED;
        PostDeviceReply(requester, *header, nullptr, 0, tervo::ERR_CLOSED);
        break;
    case tervo::IO_UNBUFFERED:
        RunUnbuffered(context, requester, *header);
        break;
    case tervo::IO_NORMAL:
    case tervo::IO_BINARY_REPLY:
        RunCommand(context, requester, back, *header);
        break;
    case tervo::IO_DELAY:
    case tervo::IO_DELAY_CHECK:
        RunDelayStart(context, requester, back, *header);
        break;
    case tervo::IO_UPDATE:
    case tervo::IO_FIRMWARE:
        ProcTransferStep(context, requester, *header);
        break;
    default:
        LogModeFailure(context, thread);
        context.LastResult = tervo::ERR_CLOSED;
        break;
    }
    // data belongs to the caller and may be gone after the return, so no pointer to it is kept.
    context.CommandData = nullptr;
    context.CommandSize = 0;
}
