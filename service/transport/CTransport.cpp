/*
 * Stands between a transport's Reader, which takes bytes off the device, and the callers that want
 * one kind of output. Filing goes through FileTextRuns and FileItem into the queue of each kind,
 * and the public reads pop from there. In direct mode a read that finds its queue empty runs the
 * Reader itself; in background mode it relies on the queues, or for responses on an inline read of
 * the link. A unit may arrive in several pieces, and each item's status tells whether more is to
 * come. InitQueues must run before traffic and CloseQueues after it.
 */
#include "transport/CTransport.h"

#include <cstring>

#include "common/ResultCodes.h"
#include "transport/CommLog.h"

namespace {

constexpr std::uint8_t kMessageBit = 0x80;
constexpr std::uint8_t kMessageEnd = '\r';

bool IsMessageByte(std::uint8_t byte)
{
    return (byte & kMessageBit) != 0;
}

void Append(std::uint8_t* buffer, std::uint16_t& used, const ResponseItem& item)
{
    // The copy is not bounded here: callers tell Pop how much space is left before they append. An
    // empty item skips memcpy, which must not be given a null pointer even for zero bytes.
    if (item.Size > 0) std::memcpy(buffer + used, item.Data.get(), item.Size);
    used = static_cast<std::uint16_t>(used + item.Size);
}

// A status poll that ended without a complete unit has simply timed out.
TervoError MapPollResult(TervoError result)
{
    switch (result) {
    case tervo::ERR_NO_TERMINATOR:
    case tervo::ERR_NO_DATA:
    case tervo::ERR_CANCELLED:
    case tervo::ERR_PENDING:
        return tervo::ERR_TIMEOUT;
    default:
        return result;
    }
}

}  // namespace

bool IsResponseTerminator(std::uint8_t byte)
{
    return byte == ':' || byte == '>' || byte == '?';
}

void CTransport::SetBinaryReply(std::uint16_t length)
{
    // The length is stored before the flag, so a reader that sees the flag set does not find the
    // length from before this call.
    binaryReplyLength_.store(length);
    binaryReply_.store(true);
}

void CTransport::ClearBinaryReply()
{
    // The reverse order of SetBinaryReply: the flag drops first, so the length is not zeroed while
    // the flag still stands.
    binaryReply_.store(false);
    binaryReplyLength_.store(0);
}

TervoError CTransport::InitQueues()
{
    for (ResponseQueue& queue : queues_) {
        queue.Clear();
        // Called only for its effect of clearing the error; otherwise the first ReadStatus of a
        // new connection would report one left from the last.
        queue.TakeLastError();
    }
    ClearBinaryReply();
    initialised_ = 1;
    return tervo::RESULT_OK;
}

void CTransport::CloseQueues()
{
    if (initialised_ == 0) return;
    for (ResponseQueue& queue : queues_)
        queue.Clear();
    initialised_ = 0;
}

TervoError CTransport::FileItem(std::uint16_t kind, const void* data, std::uint16_t size,
                                TervoError status)
{
    ResponseQueue& queue = queues_[QueueIndexOf(kind)];
    ResponseItemPtr item = MakeResponseItem(data, size, status);
    if (!item) {
        queue.CountDropped(tervo::ERR_NO_MEMORY);
        return tervo::ERR_NO_MEMORY;
    }
    const TervoError pushed = queue.Push(item);
    if (pushed < 0) queue.CountDropped(pushed);
    return pushed;
}

TervoError CTransport::PopOrReadOnce(int queue, std::uint16_t kind, ResponseItemPtr& item,
                                     std::uint16_t* room)
{
    const std::uint16_t wanted = room != nullptr ? *room : 0;
    if (queues_[queue].Pop(item, room, 0) == tervo::RESULT_OK) return tervo::RESULT_OK;
    if (readMode_ != READ_MODE_DIRECT) return tervo::ERR_NO_DATA;
    // The reader's result is not looked at. Whether it filed something of this kind shows in the
    // second pop.
    Reader(kind, 0);
    // Pop takes room by pointer and may have changed it, so the caller's size is put back before
    // the second try.
    if (room != nullptr) *room = wanted;
    return queues_[queue].Pop(item, room, 0);
}

TervoError CTransport::AwaitQueuedResponse(ResponseItemPtr& item, std::uint16_t& room,
                                           std::uint16_t timeoutMs)
{
    ResponseQueue& queue = queues_[kQueueResponse];
    // A zero time-out must not spin, and a link that cannot be read inline leaves only the queue
    // to wait on.
    if (timeoutMs == 0 || !CanReadResponsesInline()) return queue.Pop(item, &room, timeoutMs);
    // The response is on its way: take it off the link while it comes, rather than wait for
    // the background reader to wake, read it and wake this thread in turn.
    if (queue.HasItem()) return queue.Pop(item, &room, timeoutMs);
    WatchResponsesInBackground(false);
    // The queue is tested before the link, since the background reader may still file an item. It
    // is tested again after an inline read because only a queued item ends the wait.
    inlineSpin_.Until([&] { return queue.HasItem() || (ReadResponseInline() && queue.HasItem()); });
    // Whatever comes later, and what comes when nobody awaits it, is the reader's again.
    WatchResponsesInBackground(true);
    // The time-out is passed on whole; time spent spinning is not taken off here.
    return queue.PopAfterSpin(item, &room, timeoutMs);
}

TervoError CTransport::TakeFirstResponse(ResponseItemPtr& item, std::uint16_t size,
                                         std::uint16_t timeoutMs)
{
    ResponseQueue& queue = queues_[kQueueResponse];
    std::uint16_t room = size;
    if (readMode_ != READ_MODE_DIRECT) return AwaitQueuedResponse(item, room, timeoutMs);
    if (queue.Pop(item, &room, 0) == tervo::RESULT_OK) return tervo::RESULT_OK;

    TervoError read = Reader(READ_RESPONSE, timeoutMs);
    // Each repeat gets the full timeoutMs, so a response that arrives in many pieces may take
    // longer than that in total. Without the trait an open piece ends the call with its status,
    // and the piece stays queued for the next ReadResponse to pop.
    if (traits_.RepeatReaderWhileOpen) {
        while (read == tervo::ERR_NO_TERMINATOR)
            read = Reader(READ_RESPONSE, timeoutMs);
        if (read < 0) return read;
    } else if (read != tervo::RESULT_OK) {
        return read;
    }
    room = size;
    return queue.Pop(item, &room, 0);
}

TervoError CTransport::AppendPieces(int queue, std::uint8_t* buffer, std::uint16_t size,
                                    std::uint16_t& used, TervoError status)
{
    for (;;) {
        // A response stops at its first complete piece: "12" filed as open and then "3:" filed as
        // complete give 4 bytes and status 0, and the next response stays queued. Messages go on
        // past complete pieces while there is room, so several may end up in one buffer.
        if (queue == kQueueResponse && !(status == tervo::ERR_NO_TERMINATOR && used < size)) break;
        if (queue != kQueueResponse && used >= size && status != tervo::ERR_NO_TERMINATOR) break;
        // The outcome of the wait is ignored, as the pop below settles whether another piece came.
        if (traits_.PauseBeforeFurtherPops && queues_[queue].Count() == 0)
            queues_[queue].WaitForItem(kFurtherPopWaitMs);
        ResponseItemPtr item;
        std::uint16_t room = static_cast<std::uint16_t>(size - used);
        if (queues_[queue].Pop(item, &room, 0) != tervo::RESULT_OK) break;
        Append(buffer, used, *item);
        status = item->Status;
    }
    return status;
}

TervoError CTransport::ReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                                    std::uint16_t timeoutMs)
{
    if (received != nullptr) *received = 0;
    if (buffer == nullptr || size == 0) return tervo::ERR_INVALID_ARGUMENT;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::memset(bytes, 0, size);

    ResponseItemPtr item;
    const TervoError taken = TakeFirstResponse(item, size, timeoutMs);
    if (taken != tervo::RESULT_OK) return taken;
    std::uint16_t used = 0;
    Append(bytes, used, *item);
    TervoError status = item->Status;
    // An empty first piece is not continued; its own status is the answer.
    if (used > 0) status = AppendPieces(kQueueResponse, bytes, size, used, status);
    if (received != nullptr) *received = used;
    return status;
}

TervoError CTransport::WaitForResponseData(std::uint16_t timeoutMs)
{
    ResponseQueue& queue = queues_[kQueueResponse];
    if (readMode_ != READ_MODE_DIRECT) return queue.WaitForItem(timeoutMs);
    if (queue.Count() > 0) return tervo::RESULT_OK;
    const TervoError read = Reader(READ_RESPONSE, timeoutMs);
    // What the reader filed counts more than its result: data queued before a failure is still
    // there to read. With nothing queued, a time-out (-201) turns into -203 and other failures
    // pass through.
    if (queue.Count() > 0) return tervo::RESULT_OK;
    return read < 0 && read != tervo::ERR_TIMEOUT ? read
                                                  : static_cast<TervoError>(tervo::ERR_NO_DATA);
}

TervoError CTransport::ReadMessage(void* buffer, std::uint16_t capacity, std::uint16_t* size)
{
    if (size != nullptr) *size = 0;
    if (buffer == nullptr || capacity == 0) return tervo::ERR_INVALID_ARGUMENT;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::memset(bytes, 0, capacity);

    ResponseItemPtr item;
    std::uint16_t room = capacity;
    const TervoError taken = PopOrReadOnce(kQueueMessage, READ_MESSAGE, item, &room);
    if (taken != tervo::RESULT_OK) return taken;
    std::uint16_t used = 0;
    Append(bytes, used, *item);
    const TervoError status = AppendPieces(kQueueMessage, bytes, capacity, used, item->Status);
    if (size != nullptr) *size = used;
    return status;
}

TervoError CTransport::ReadInterrupt(std::uint32_t* value)
{
    if (value == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    *value = 0;
    ResponseItemPtr item;
    std::uint16_t room = sizeof(std::uint32_t);
    const TervoError taken = PopOrReadOnce(kQueueInterrupt, READ_INTERRUPT, item, &room);
    if (taken != tervo::RESULT_OK) return taken;
    // An item shorter than four bytes fills only the first ones, and the rest stay zero from the
    // clearing above.
    if (item->Size > 0) std::memcpy(value, item->Data.get(), item->Size);
    return item->Status;
}

TervoError CTransport::TakeDataRecord(ResponseItemPtr& item)
{
    // No room is given because the item itself is handed over rather than copied into a buffer of
    // fixed size.
    return PopOrReadOnce(kQueueDataRecord, READ_DATA_RECORD, item, nullptr);
}

TervoError CTransport::PollDevice()
{
    return Reader(READ_ANY, traits_.StatusPollMs);
}

TervoError CTransport::ReadStatus(TransportStatus* status)
{
    // The poll comes first so that the counts include what it has just filed. It runs even when
    // status is null, and a failed poll still fills the report.
    const TervoError polled = PollDevice();
    if (status != nullptr) {
        for (int i = 0; i < kResponseQueueCount; ++i) {
            status->LastError[i] = queues_[i].TakeLastError();
            status->Dropped[i] = queues_[i].Dropped();
            status->Pending[i] = queues_[i].Count();
        }
    }
    return MapPollResult(polled);
}

// Changes text in place. With READ_ANY, the bytes '1' ':' 0xC1 0x8D become the response "1:" and
// the message "A\r", both complete.
TervoError CTransport::FileTextRuns(std::uint16_t kind, std::uint8_t* text, int count,
                                    TervoError noRun, bool* satisfied)
{
    TervoError result = noRun;
    int start = 0;
    while (start < count) {
        const bool message = IsMessageByte(text[start]);
        int end = start;
        while (end < count && IsMessageByte(text[end]) == message) {
            if (message) text[end] = static_cast<std::uint8_t>(text[end] & ~kMessageBit);
            ++end;
        }
        // Read after the loop has cleared bit 7, so a message's last byte 0x8D compares equal to
        // '\r'.
        const std::uint8_t last = text[end - 1];
        // Only a run that reaches the end of the block can be open; one cut off by the other kind
        // is filed as complete. Terminators inside a run do not split it, so "1:2:" is one item.
        const bool open =
            end == count && (message ? last != kMessageEnd : !IsResponseTerminator(last));
        const TervoError status = open ? tervo::ERR_NO_TERMINATOR : tervo::RESULT_OK;
        const std::uint16_t runKind = message ? READ_MESSAGE : READ_RESPONSE;
        if (kind == runKind || kind == READ_ANY) {
            result = status;
            if (satisfied != nullptr) *satisfied = true;
        }
        if (!message) CommLogRead(text + start, end - start, &CommLog());
        const TervoError filed =
            FileItem(runKind, text + start, static_cast<std::uint16_t>(end - start), status);
        // Only lack of memory stops the loop. A piece the queue refuses has been counted by
        // FileItem, and the runs after it are still filed.
        if (filed == tervo::ERR_NO_MEMORY) return filed;
        start = end;
    }
    return result;
}
