#pragma once
// The common head of every transport (Ethernet, serial, PCI): the four response queues
// that sort a controller's output by kind, the read mode, the binary-reply setting and
// the communication log, and the reads that take output from the queues. Those reads are
// the same on every transport; what differs is the reader that fills the queues from the
// device (Reader) and a few timing details, which a transport states in its Traits.
//
// Threads: the I/O thread writes and reads responses; the background thread runs the status
// poll and reads the other kinds. A transport whose link carries responses alone may let the
// I/O thread read its response off the link while it comes (CanReadResponsesInline), under a
// lock of the transport's own that the reader takes too. Otherwise the queue locks are the
// only locks: the binary-reply
// setting is atomic because the I/O thread sets it and the reader clears it. The read mode and
// the initialised flag change only in Open and Close, while no other thread uses the record.

#include <atomic>
#include <cstdint>

#include "common/TervoTypes.h"
#include "core/DeviceRecord.h"
#include "core/HandOffSpin.h"
#include "transport/CommLogFile.h"
#include "transport/ResponseQueue.h"

enum ReadMode : std::uint16_t {
    // A foreground read that finds its queue empty runs the reader itself.
    READ_MODE_DIRECT = 1,
    // Only the background thread runs the reader; foreground reads wait on the queues.
    READ_MODE_BACKGROUND = 2,
};

// Queue indexes of the four read kinds.
constexpr int kQueueResponse = 0;
constexpr int kQueueInterrupt = 1;
constexpr int kQueueDataRecord = 2;
constexpr int kQueueMessage = 3;

// One device read, and so one queued piece of text, is at most this many bytes; ReadMessage
// callers pass a buffer of this size.
constexpr std::uint16_t kTransportPacketSize = 450;

// True for the bytes that end a response: ':' accepted, '?' refused, '>'.
bool IsResponseTerminator(std::uint8_t byte);

class CTransport
{
public:
    // The small ways in which the transports' shared reads differ.
    struct Traits {
        std::uint16_t StatusPollMs = 0;  // reader time-out of a status poll
        bool PauseBeforeFurtherPops =
            false;  // wait up to 10 ms for a further piece in an empty queue
        bool RepeatReaderWhileOpen =
            false;  // direct ReadResponse re-runs the reader while it gives -208
        bool PauseAfterQuietPoll = false;  // the background reader pauses after a status poll
                                           // that left no response or message pending

        // Serial and PCI: a reader that files a unit in pieces, polled every statusPollMs.
        static Traits PiecewiseReader(std::uint16_t statusPollMs)
        {
            Traits traits;
            traits.StatusPollMs = statusPollMs;
            traits.PauseBeforeFurtherPops = true;
            traits.RepeatReaderWhileOpen = true;
            return traits;
        }
    };

    // How long a further pop waits on an empty queue, for transports whose reader runs
    // concurrently and files a unit in several pieces.
    static constexpr std::uint16_t kFurtherPopWaitMs = 10;

    virtual ~CTransport() = default;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    bool IsInitialised() const { return initialised_ != 0; }
    std::uint16_t GetReadMode() const { return readMode_; }
    // The background reader pauses after a status poll that found the link quiet (serial: the
    // poll itself returns soon, so that a write is never held up for long).
    bool PausesAfterQuietPoll() const { return traits_.PauseAfterQuietPoll; }

    // The queue of index 0..3 (kQueueResponse ... kQueueMessage).
    ResponseQueue& Queue(int index) { return queues_[index]; }

    // The next response is read as exactly length bytes of binary data, whatever it holds.
    void SetBinaryReply(std::uint16_t length);
    void ClearBinaryReply();
    bool BinaryReply() const { return binaryReply_.load(); }
    std::uint16_t BinaryReplyLength() const { return binaryReplyLength_.load(); }

    // The connection's communication log; closed unless the connection asked for one.
    CommLogFile& CommLog() { return commLog_; }

    // Reads one response into buffer (size bytes, cleared first): 0 when it is complete, -208
    // when more of it is still to come (the bytes so far are in the buffer), -203 when nothing
    // came within timeoutMs, or the reader's failure. *received is the byte count.
    TervoError ReadResponse(void* buffer, std::uint16_t size, std::uint16_t* received,
                            std::uint16_t timeoutMs);
    // Waits up to timeoutMs until response data is there to read, without taking it: 0 when
    // it is, -203 when none came in time, or the reader's failure. In READ_MODE_BACKGROUND
    // this waits on the response queue; in READ_MODE_DIRECT it runs the reader, which files
    // what comes into the queue for the next ReadResponse.
    TervoError WaitForResponseData(std::uint16_t timeoutMs);
    // Takes the queued message text that fits into buffer (capacity bytes, cleared first),
    // without waiting: the last piece's status, or -203 with *size 0 when there is none.
    TervoError ReadMessage(void* buffer, std::uint16_t capacity, std::uint16_t* size);
    // Takes one queued interrupt status without waiting: its status, or -203.
    TervoError ReadInterrupt(std::uint32_t* value);
    // Takes one queued data record without waiting (running the reader once in direct mode):
    // 0 with the item, or -203.
    TervoError TakeDataRecord(ResponseItemPtr& item);
    // Status poll: runs the reader for everything pending, then reports each queue's count,
    // drops and last error (clearing it). An incomplete or missing unit is reported as -201.
    TervoError ReadStatus(TransportStatus* status);

    // Reads the device, files every piece into the queue of its kind, and stops once a piece
    // of the requested kind (any kind for READ_ANY) was filed, on time-out (-201) or on failure.
    virtual TervoError Reader(std::uint16_t kind, std::uint16_t timeoutMs) = 0;

    // ---- the link, as the device layer uses every transport alike ----
    // Opens the link to the device that the record names (its type and address): 0, or why not.
    virtual TervoError OpenDevice(const DeviceRecord& device) = 0;
    // Closes the link and empties the queues. The comm log stays: the disconnect closes it.
    virtual void CloseDevice() = 0;
    // Writes count bytes: the count written (fewer when a part failed), or a failure.
    virtual int WriteDevice(const void* bytes, std::uint32_t count) = 0;
    // Reads the device past the queues, as the connect sequence does before the background
    // reader runs: the bytes read, -201 when nothing came in time, or a failure. Logged.
    virtual int DirectRead(void* buffer, std::uint16_t size, std::uint16_t timeoutMs) = 0;

protected:
    explicit CTransport(const Traits& traits) : traits_(traits) {}

    // Stored by Open before Init; the mode holds until the next Open.
    void SetReadMode(std::uint16_t readMode) { readMode_ = readMode; }
    // Empties the queues, turns binary reply off and marks the record initialised.
    TervoError InitQueues();
    // Empties the queues and marks the record closed. The comm log stays: the disconnect
    // sequence closes it.
    void CloseQueues();

    // The device read of a status poll; serial overrides it.
    virtual TervoError PollDevice();

    // Whether the thread that awaits a response may read it off the link itself, beside the
    // background reader (ReadResponseInline); only for a link that carries nothing but
    // responses in order, read under a lock that the reader takes too.
    virtual bool CanReadResponsesInline() const { return false; }
    // Reads what has come on the link of responses, without waiting for more than the rest of
    // a piece begun, and files it in the response queue: true when it filed something. False
    // at once while the background reader is reading the link.
    virtual bool ReadResponseInline() { return false; }
    // Whether the background reader waits for responses on the link: not while the awaiting
    // thread reads them inline, so that it is not woken for what it will not find.
    virtual void WatchResponsesInBackground(bool /*watched*/) {}

    // Files text of a line that carries responses and messages mixed (serial, PCI: message
    // bytes have bit 7 set, cleared here) as runs of each kind; a run at the end that has not
    // ended yet is filed as open (-208). The last filed run of the wanted kind gives the result
    // (noRun when there was none) and sets *satisfied; -98 when memory ran out. Responses go to
    // the comm log.
    TervoError FileTextRuns(std::uint16_t kind, std::uint8_t* text, int count, TervoError noRun,
                            bool* satisfied);

    // Files one piece into the queue of kind: the push result, or -98 when no item could
    // be made. A piece that cannot be queued is counted as dropped in that queue.
    TervoError FileItem(std::uint16_t kind, const void* data, std::uint16_t size,
                        TervoError status);

private:
    // The first response piece in background mode: from the queue, which the background reader
    // fills, or read off the link while the response comes (CanReadResponsesInline).
    TervoError AwaitQueuedResponse(ResponseItemPtr& item, std::uint16_t& room,
                                   std::uint16_t timeoutMs);
    // The first response piece of ReadResponse, from the queue or, in direct mode, the reader.
    TervoError TakeFirstResponse(ResponseItemPtr& item, std::uint16_t size,
                                 std::uint16_t timeoutMs);
    // Pops without waiting; in direct mode an empty queue runs the reader once (time-out 0).
    TervoError PopOrReadOnce(int queue, std::uint16_t kind, ResponseItemPtr& item,
                             std::uint16_t* room);
    // Appends further pieces of an open unit from queue while it stays open and they fit.
    TervoError AppendPieces(int queue, std::uint8_t* buffer, std::uint16_t size,
                            std::uint16_t& used, TervoError status);

    const Traits traits_;                            // this transport's timing details
    std::uint16_t initialised_ = 0;                  // 1 between Init and Close
    std::uint16_t readMode_ = READ_MODE_BACKGROUND;  // READ_MODE_DIRECT or READ_MODE_BACKGROUND
    ResponseQueue queues_[kResponseQueueCount];  // by kind: response, interrupt, record, message
    std::atomic<bool> binaryReply_{false};       // the next response is binary
    std::atomic<std::uint16_t> binaryReplyLength_{0};  // its length in bytes
    CommLogFile commLog_;                              // the "-commlog" file, or none
    HandOffSpin inlineSpin_;                           // the awaiting thread's reads of the link
};
