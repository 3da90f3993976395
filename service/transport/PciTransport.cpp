/*
 * Moves a controller card's text and block streams between the driver and the response queues. A
 * read runs in PciReader: ChooseRead picks the stream, one block or piece of text is read and
 * filed under its own kind, and the round repeats until the wanted kind has come, nothing is left
 * pending or the time is up. MapIo turns driver results into byte counts or transport errors and
 * keeps the system error in lastOsError_. PciOpen has to succeed before the card can be read or
 * written.
 */
#include "transport/PciTransport.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/ResultCodes.h"
#include "common/WireBytes.h"
#include "platform/Clock.h"
#include "platform/PciDriverClient.h"
#include "transport/CommLog.h"

namespace {

// The driver's wait for a transport time-out: 0 still waits briefly, 0xFFFF has no limit.
std::uint32_t DriverWait(std::uint16_t timeoutMs)
{
    if (timeoutMs == 0) return PciTransport::kZeroTimeoutWaitMs;
    // Without this case 0xFFFF would reach the driver as an ordinary wait of 65535 ms.
    if (timeoutMs == kTransportWaitForever) return platform::kPciWaitForever;
    return timeoutMs;
}

// A result that ends the reader at once: the card failed or memory ran out.
bool IsCardFailure(TervoError result)
{
    return result == tervo::ERR_IO || result == tervo::ERR_CANCELLED ||
           result == tervo::ERR_NO_MEMORY;
}

}  // namespace

// A null driver is replaced by a PciDriverClient, so driver_ is set from here on and the other
// methods use it without a check.
PciTransport::PciTransport(std::unique_ptr<platform::PciDriver> driver)
    : CTransport(CTransport::Traits::PiecewiseReader(PciTransport::kStatusPollMs)),
      driver_(driver ? std::move(driver) : std::make_unique<platform::PciDriverClient>())
{}

PciTransport::~PciTransport()
{
    driver_->Close();
}

TervoError PciTransport::PciInit()
{
    std::memset(info_, 0, sizeof info_);
    lastOsError_ = 0;
    deviceName_.clear();
    return InitQueues();
}

// The arguments are checked before anything is closed, so a bad call leaves an open card as it
// was. After that the old connection is gone, even when the new open fails.
TervoError PciTransport::PciOpen(std::uint16_t readMode, const char* deviceName,
                                 const platform::DeviceNameDirectory& names)
{
    if (deviceName == nullptr || (readMode != READ_MODE_DIRECT && readMode != READ_MODE_BACKGROUND))
        return tervo::ERR_INVALID_ARGUMENT;
    PciClose();
    SetReadMode(readMode);
    const TervoError init = PciInit();
    if (init != tervo::RESULT_OK) return init;
    // Stored only now because PciClose and PciInit both clear the name. It stays set when the
    // steps below fail.
    deviceName_ = deviceName;
    std::string path;
    if (!names.Resolve(deviceName, path)) {
        // Both cases return the same error, so lastOsError_ tells them apart: ENOENT for a
        // well-formed name that leads nowhere, EINVAL for one that is not plain.
        lastOsError_ = platform::IsPlainDeviceName(deviceName) ? ENOENT : EINVAL;
        return tervo::ERR_IO_BUS;
    }
    const int opened = driver_->Open(path.c_str());
    if (opened != 0) {
        lastOsError_ = static_cast<std::uint32_t>(opened);
        return tervo::ERR_IO_BUS;
    }
    return tervo::RESULT_OK;
}

// Works on a local copy so that info_ and the caller's array get the same values: the three
// identifiers, or zeros when the call did not complete. The caller may pass null to refresh only
// info_.
void PciTransport::PciGetInfo(std::uint16_t info[kPciInfoCount])
{
    std::uint16_t got[kPciInfoCount] = {};
    const platform::PciIoResult result = driver_->GetInfo(got, platform::kPciWaitForever);
    if (result.Status != platform::PciIoStatus::Completed) {
        std::memset(got, 0, sizeof got);
        if (result.Status == platform::PciIoStatus::Failed)
            lastOsError_ = static_cast<std::uint32_t>(result.SystemError);
    }
    std::memcpy(info_, got, sizeof info_);
    if (info != nullptr) std::memcpy(info, got, sizeof got);
}

void PciTransport::PciClose()
{
    // Cancel comes first so that calls still outstanding on other threads are ended before the
    // card is closed under them.
    driver_->Cancel();
    driver_->Close();
    deviceName_.clear();
    CloseQueues();
}

// Bytes already moved win over the way the call ended: a read that timed out after 5 bytes gives
// 5, and only one with no bytes gives ERR_TIMEOUT. A failure records its system error even when a
// count is returned. A completed call may return 0, which callers have to handle.
int PciTransport::MapIo(const platform::PciIoResult& result)
{
    switch (result.Status) {
    case platform::PciIoStatus::Completed:
        return result.Count;
    case platform::PciIoStatus::TimedOut:
        return result.Count > 0 ? result.Count : tervo::ERR_TIMEOUT;
    case platform::PciIoStatus::Aborted:
        return result.Count > 0 ? result.Count : tervo::ERR_CANCELLED;
    default:
        lastOsError_ = static_cast<std::uint32_t>(result.SystemError);
        return result.Count > 0 ? result.Count : tervo::ERR_IO;
    }
}

int PciTransport::PciWrite(const void* bytes, std::uint16_t count)
{
    if (bytes == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    // Logged before the driver is called, so the log also holds writes that then fail. An empty
    // write is logged too but never reaches the driver.
    if (CommLog().IsOpen()) CommLogWrite(bytes, count, &CommLog());
    if (count == 0) return 0;
    return MapIo(driver_->Write(bytes, count, platform::kPciWaitForever));
}

int PciTransport::PciReadFile(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    if (buffer == nullptr || size == 0) return tervo::ERR_INVALID_ARGUMENT;
    return MapIo(driver_->ReadText(buffer, size, DriverWait(timeoutMs)));
}

int PciTransport::PciReadBlock(std::uint8_t* block, std::uint16_t timeoutMs)
{
    if (block == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    return MapIo(driver_->ReadBlock(block, DriverWait(timeoutMs)));
}

// Unless the wait completed, *answer is set to an empty PciPending, so old counts cannot survive a
// failed ask and lead to reads of output that is not there.
TervoError PciTransport::PciWaitInterrupt(platform::PciPending* answer,
                                          const platform::PciPending& request,
                                          std::uint16_t timeoutMs)
{
    platform::PciPending got;
    const platform::PciIoResult result = driver_->WaitPending(request, got, DriverWait(timeoutMs));
    if (answer != nullptr)
        *answer = result.Status == platform::PciIoStatus::Completed ? got : platform::PciPending();
    if (result.Status == platform::PciIoStatus::Completed) return tervo::RESULT_OK;
    const int mapped = MapIo(result);
    return static_cast<TervoError>(mapped);
}

int PciTransport::PciRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    const int got = PciReadFile(buffer, size, timeoutMs);
    if (got > 0) {
        CommLogRead(buffer, got, &CommLog());
        return got;
    }
    // Narrows the outcome for the connect sequence: an empty read counts as a time-out, and every
    // other error, a cancelled call included, becomes ERR_CLOSED. The system error of a failed
    // read remains in lastOsError_.
    return got == 0 || got == tervo::ERR_TIMEOUT ? tervo::ERR_TIMEOUT : tervo::ERR_CLOSED;
}

TervoError PciTransport::OpenDevice(const DeviceRecord& device)
{
    return PciOpen(READ_MODE_BACKGROUND, device.Address);
}

int PciTransport::WriteDevice(const void* bytes, std::uint32_t count)
{
    return PciWrite(bytes, static_cast<std::uint16_t>(count));
}

int PciTransport::DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs)
{
    return PciRead(buffer, size, timeoutMs);
}

TervoError PciTransport::PciReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                                         std::uint16_t timeoutMs)
{
    return ReadResponse(buffer, size, received, timeoutMs);
}

TervoError PciTransport::PciReadInterrupt(std::uint32_t* value)
{
    return ReadInterrupt(value);
}

TervoError PciTransport::PciReadMessage(void* buffer, std::uint16_t* size)
{
    return ReadMessage(buffer, kTransportPacketSize, size);
}

// The buffer is checked before a record is taken, so a call with a null buffer leaves the queue
// untouched. The whole room is zeroed first, so bytes after a short record read as 0. A record
// larger than 1024 bytes would be cut to that size, and *size gives the copied length. The result
// is the status stored with the item.
TervoError PciTransport::PciReadDataRecord(void* buffer, std::uint16_t* size)
{
    if (size != nullptr) *size = 0;
    if (buffer == nullptr) return tervo::ERR_INVALID_ARGUMENT;
    std::memset(buffer, 0, kPciDataRecordRoom);
    ResponseItemPtr item;
    const TervoError taken = TakeDataRecord(item);
    if (taken != tervo::RESULT_OK) return taken;
    const std::uint16_t length = item->Size <= kPciDataRecordRoom ? item->Size : kPciDataRecordRoom;
    if (length > 0) std::memcpy(buffer, item->Data.get(), length);
    if (size != nullptr) *size = length;
    return item->Status;
}

TervoError PciTransport::PciReadStatus(TransportStatus* status)
{
    return ReadStatus(status);
}

// The pending state lives only for this call, so each READ_ANY poll starts by asking the driver
// what it has.
TervoError PciTransport::Reader(std::uint16_t kind, std::uint16_t timeoutMs)
{
    platform::PciPending pending;
    pending.Request = 1;
    return PciReader(kind, pending, timeoutMs);
}

// A named kind fixes the stream without asking the driver. READ_ANY goes by pending and asks only
// once both of its fields are used up. Blocks go before text: with BlocksPending 2 and TextPending
// 1, three rounds give Block, Block, Text.
PciTransport::Source PciTransport::ChooseRead(std::uint16_t kind, platform::PciPending& pending,
                                              std::uint16_t timeoutMs, TervoError& failure)
{
    failure = tervo::RESULT_OK;
    if (kind == READ_INTERRUPT || kind == READ_DATA_RECORD) return Source::Block;
    if (kind == READ_RESPONSE || kind == READ_MESSAGE) return Source::Text;
    if (pending.BlocksPending == 0 && pending.TextPending == 0) {
        platform::PciPending ask;
        ask.Request = 1;
        ask.TextPending = 1;
        ask.BlocksPending = 1;
        const TervoError waited = PciWaitInterrupt(&pending, ask, timeoutMs);
        // A card that is gone must show as a failure, not as a card with nothing to say.
        if (IsCardFailure(waited)) failure = waited;
    }
    if (pending.BlocksPending > 0) {
        --pending.BlocksPending;
        return Source::Block;
    }
    if (pending.TextPending != 0) {
        // One text read uses up the whole mark, whatever its value; text still waiting in the card
        // is found by the next ask.
        pending.TextPending = 0;
        return Source::Text;
    }
    return Source::None;
}

// A block is filed under the kind its tag shows, not the kind asked for. Only a match sets
// satisfied, so an interrupt that arrives while a data record is awaited is kept in its queue and
// the caller's loop goes on.
TervoError PciTransport::ReadAndFileBlock(std::uint16_t kind, std::uint16_t timeoutMs,
                                          bool& satisfied)
{
    std::uint8_t block[platform::kPciBlockSize];
    const int got = PciReadBlock(block, timeoutMs);
    if (got < 0) return got;
    const std::uint32_t tag = tervo::GetU32LE(block);
    if (tag == platform::kPciDataRecordTag) {
        const std::uint16_t length = tervo::GetU16LE(block + 4);
        // A length beyond the block cannot be a whole record: it is refused, never cut.
        if (length > platform::kPciMaxRecordSize ||
            static_cast<int>(platform::kPciBlockHeaderSize + length) > got) {
            // Reported as a time-out with satisfied still false, so a reader waiting for a record
            // keeps trying within its time. The loss shows only in the queue's drop count and last
            // error.
            Queue(kQueueDataRecord).CountDropped(tervo::ERR_LENGTH);
            return tervo::ERR_TIMEOUT;
        }
        const TervoError filed = FileItem(READ_DATA_RECORD, block + platform::kPciBlockHeaderSize,
                                          length, tervo::RESULT_OK);
        satisfied = kind == READ_DATA_RECORD || kind == READ_ANY;
        return filed;
    }
    const TervoError filed = FileItem(READ_INTERRUPT, &tag, sizeof tag, tervo::RESULT_OK);
    satisfied = kind == READ_INTERRUPT || kind == READ_ANY;
    return filed;
}

// Collects the announced number of bytes over several reads and stops early when a piece brings
// nothing. If 100 bytes are announced and the reads give 60 and then time out, the 60 are filed as
// the response.
TervoError PciTransport::ReadBinaryReply()
{
    const std::uint16_t length = BinaryReplyLength();
    std::vector<std::uint8_t> reply(length);
    std::size_t got = 0;
    while (got < length) {
        const platform::PciIoResult read =
            driver_->ReadText(reply.data() + got, length - got, kBinaryPieceMs);
        if (read.Status != platform::PciIoStatus::Completed || read.Count <= 0) {
            if (read.Status == platform::PciIoStatus::Failed && got == 0) return MapIo(read);
            break;
        }
        got += static_cast<std::size_t>(read.Count);
    }
    // The announcement is left in place here, so the next text read tries for the binary reply
    // again. It is cleared only once bytes have come.
    if (got == 0) return tervo::ERR_TIMEOUT;
    ClearBinaryReply();
    CommLogRead(reply.data(), static_cast<int>(got), &CommLog());
    return FileItem(READ_RESPONSE, reply.data(), static_cast<std::uint16_t>(got), tervo::RESULT_OK);
}

TervoError PciTransport::ReadAndFileText(std::uint16_t kind, std::uint16_t timeoutMs,
                                         bool& satisfied)
{
    // An announced binary reply has to go round QueueText: its raw bytes may have bit 7 set, which
    // in the text stream marks message text.
    if (BinaryReply() && BinaryReplyLength() > 0) {
        const TervoError filed = ReadBinaryReply();
        satisfied = filed == tervo::RESULT_OK && (kind == READ_RESPONSE || kind == READ_ANY);
        return filed;
    }
    std::uint8_t text[kTransportPacketSize];
    const int got = PciReadFile(text, sizeof text, timeoutMs);
    if (got < 0) return got;
    if (got == 0) return tervo::ERR_TIMEOUT;
    return QueueText(kind, text, got, satisfied);
}

TervoError PciTransport::QueueText(std::uint16_t kind, std::uint8_t* text, int count,
                                   bool& satisfied)
{
    return FileTextRuns(kind, text, count, tervo::ERR_TIMEOUT, &satisfied);
}

// Each round may wait the full timeoutMs, and the elapsed time is checked only between rounds, so
// a call can last longer than its time-out. The caller's pending is updated in place and may still
// hold unread output on return.
TervoError PciTransport::PciReader(std::uint16_t kind, platform::PciPending& pending,
                                   std::uint16_t timeoutMs)
{
    const std::uint32_t start = platform::TickCount();
    for (;;) {
        bool satisfied = false;
        TervoError result = tervo::ERR_TIMEOUT;
        switch (ChooseRead(kind, pending, timeoutMs, result)) {
        case Source::Block:
            result = ReadAndFileBlock(kind, timeoutMs, satisfied);
            break;
        case Source::Text:
            result = ReadAndFileText(kind, timeoutMs, satisfied);
            break;
        case Source::None:
            if (result == tervo::RESULT_OK) result = tervo::ERR_TIMEOUT;
            break;
        }
        // Tested before the time-out rules, since a reader with an unlimited wait would otherwise
        // loop for good on a card that is gone.
        if (IsCardFailure(result)) return result;
        if (kind == READ_ANY) {
            // READ_ANY ends when the announced output is used up, not at the first item, and
            // returns the result of the last round.
            if (pending.BlocksPending == 0 && pending.TextPending == 0) return result;
        } else if (satisfied) {
            return result;
        }
        // A zero time-out allows exactly one round, even when pending still announces more.
        if (timeoutMs == 0) return result;
        if (timeoutMs != kTransportWaitForever && platform::TickCount() - start > timeoutMs)
            return result;
    }
}
