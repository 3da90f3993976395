/*
 * Streams a long controller answer to the client that holds the delay mode, one read per call of
 * ProcDelayReply. Each call reads a block, decides whether it ends the stream, posts it to IoOwner
 * and then either switches the mode back or deals with the requests queued meanwhile. DelayTail
 * and DelayDataSeen in the context carry the stream's state from one call to the next.
 */
#include "device/DeviceDelayMode.h"

#include <cstring>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CRequestQueue.h"
#include "core/CTervoLogger.h"
#include "core/RequestItem.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/DeviceCommand.h"
#include "device/DeviceContext.h"
#include "device/DeviceIoMode.h"

namespace {

using namespace tervo;

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kPrompt = ':';
constexpr std::uint8_t kRefused = '?';
// A prompt after this is part of the listing, not its end.
constexpr std::uint8_t kQuote = '`';
// Nudges a TCP controller to go on sending.
constexpr std::uint8_t kLineFeed = 0x0A;

// Slides the window so that it holds the stream's newest four bytes, however the reads were cut.
// With A, B, CR, LF in it, a one-byte read of ':' moves three bytes down and leaves B, CR, LF,
// ':', which DelayStreamEnded accepts as an end.
void KeepTail(DeviceContext& context, const std::uint8_t* bytes, int count)
{
    std::uint8_t* tail = context.DelayTail;
    const int size = static_cast<int>(kDelayTailSize);
    if (count >= size) {
        std::memcpy(tail, bytes + count - size, kDelayTailSize);
        return;
    }
    std::memmove(tail, tail + count, static_cast<std::size_t>(size - count));
    std::memcpy(tail + size - count, bytes, static_cast<std::size_t>(count));
}

// WriteController takes its bytes from the context, so the command fields are borrowed for one
// line feed and then put back; otherwise they would go on pointing at the line feed.
void Nudge(DeviceContext& context)
{
    const std::uint8_t* savedData = context.CommandData;
    const std::uint32_t savedSize = context.CommandSize;
    context.CommandData = &kLineFeed;
    context.CommandSize = 1;
    WriteController(context);
    context.CommandData = savedData;
    context.CommandSize = savedSize;
}

// Answers every request queued now: DATA is refused with the holder's name, the others
// (CONNECT, DISCONNECT) are carried out.
void TurnAwayQueued(DeviceContext& context, std::uint32_t* returnMode)
{
    if (context.Queue == nullptr) return;
    char holder[kLabelSize];
    GetClientStr(context.IoOwner, holder, sizeof holder);
    Format512 text(kServerUsedByText, holder);
    while (std::unique_ptr<RequestItem> item = context.Queue->Take()) {
        // Requester and header are copied because the item is freed before either is used.
        const RequesterInfo requester = item->Requester;
        tervo::DataHeader header = item->Header;
        FreeRequestItem(std::move(item));
        if (header.Cmd == CMD_DATA) {
            PostDeviceReply(requester, header, text.c_str(),
                            static_cast<std::uint32_t>(std::strlen(text.c_str())), ERR_SERVER_BUSY);
            continue;
        }
        ProcEvents(context, requester, returnMode, &header);
        // The last client left: the connection ends; nothing else is served.
        if (context.LastResult == ERR_CLOSED) return;
    }
}

// Runs after the stream's last reply has been posted, so a failed switch can only be logged, not
// reported in that reply.
void SwitchBack(DeviceContext& context, std::uint32_t returnMode)
{
    if (!SwitchIoCmdType(context, returnMode, true))
        TervoLog(LOG_SYSTEM, context.Device.Id, "ProcDelayReply", "Failed to disable Delay Mode");
}

}  // namespace

bool DelayStreamEnded(DeviceContext& context, const std::uint8_t* bytes, int count)
{
    if (count <= 0) return false;
    if (context.IoMode == IO_DELAY_CHECK) {
        const std::uint8_t last = bytes[count - 1];
        return last == kPrompt || last == kRefused;
    }
    // The window is updated before the test because a marker may have begun in an earlier read.
    // Only the newest bytes are compared: a marker followed by more data in the same read does not
    // end the stream.
    KeepTail(context, bytes, count);
    const std::uint8_t* tail = context.DelayTail;
    if (tail[2] == kCtrlZ && tail[3] == kPrompt) return true;
    return tail[1] == '\r' && tail[2] == '\n' && tail[3] == kPrompt && tail[0] != kQuote;
}

void ProcDelayReply(DeviceContext& context, std::uint32_t* returnMode, tervo::DataHeader* header)
{
    std::uint8_t buffer[kDelayReadSize + 1] = {};
    header->IoMode = static_cast<std::uint8_t>(context.IoMode);
    std::int16_t count = 0;
    ReadController(context, buffer, kDelayReadSize, count, header->Wait);
    header->Wait = context.Family->DelayNextReadMs();

    // Read afresh on each call, so a return mode changed while TurnAwayQueued ran takes effect on
    // the next one.
    const std::uint32_t back = returnMode != nullptr ? *returnMode : std::uint32_t{IO_NORMAL};
    if (count <= 0) {
        PostDeviceReply(context.IoOwner, *header, nullptr, 0,
                        context.DelayDataSeen != 0 ? TervoError{RESULT_OK}
                                                   : TervoError{ERR_TIMEOUT});
        SwitchBack(context, back);
        return;
    }
    context.DelayDataSeen = 1;
    if (DelayStreamEnded(context, buffer, count)) {
        PostDeviceReply(context.IoOwner, *header, buffer, static_cast<std::uint32_t>(count),
                        RESULT_OK);
        SwitchBack(context, back);
        return;
    }
    if (context.Device.Type == CONN_ETH_TCP) Nudge(context);
    PostDeviceReply(context.IoOwner, *header, buffer, static_cast<std::uint32_t>(count), MORE_DATA);
    // Comes after the partial reply is posted, since a request handled there may end the
    // connection.
    TurnAwayQueued(context, returnMode);
}
