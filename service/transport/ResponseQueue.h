#pragma once
// The four queues of a transport record sort a controller's output by kind: the reader
// files every piece it reads into the queue of its kind, and whoever wants that kind
// (the command path for responses, the background reader for the rest) takes it out.
// The reader thread and the taking thread never share more than one queue lock.

#include <cstdint>
#include <deque>
#include <memory>

#include "common/TervoTypes.h"
#include "core/HandOffSpin.h"
#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"
#include "platform/Semaphore.h"

// Read kinds: each owns one queue of a transport record, except READ_ANY (a status poll).
enum ReadKind : std::uint16_t {
    READ_RESPONSE = 0x8100,
    READ_INTERRUPT = 0x8200,
    READ_DATA_RECORD = 0x8400,
    READ_MESSAGE = 0x8800,
    READ_ANY = 0x8F00,
};

constexpr int kResponseQueueCount = 4;
// Queue index of a read kind (0 response, 1 interrupt, 2 data record, 3 message); -1 for READ_ANY.
int QueueIndexOf(std::uint16_t kind);

// Transport time-outs travel as 16 bits: 0 is one attempt without waiting, 0xFFFF no limit.
constexpr std::uint16_t kTransportWaitForever = 0xFFFF;

// One piece of device output. Status 0 completes its unit; -208 says more of it follows.
struct ResponseItem {
    std::unique_ptr<std::uint8_t[]> Data;  // empty when the piece has no bytes
    std::uint16_t Size = 0;
    TervoError Status = 0;
};
using ResponseItemPtr = std::unique_ptr<ResponseItem>;

// Copies size bytes into a new item; an item without data when data is null or size 0;
// null when memory runs out.
ResponseItemPtr MakeResponseItem(const void* data, std::uint16_t size, TervoError status);

class ResponseQueue
{
public:
    static constexpr std::uint16_t kCapacity = 1024;

    ResponseQueue();

    // Appends at the tail: 0; -101 when full (the item stays with the caller);
    // -98 when memory runs out.
    TervoError Push(ResponseItemPtr& item);

    // Takes the head item, waiting up to timeoutMs (0: no wait, 0xFFFF: no limit). With
    // room given, an item larger than *room stays at the head. 0 with the item and *room
    // set to its size; -203 with *room 0 when nothing fits within the time-out.
    TervoError Pop(ResponseItemPtr& item, std::uint16_t* room, std::uint16_t timeoutMs);
    // Pop for a caller that has already stayed awake for the item: a timed wait sleeps at once.
    TervoError PopAfterSpin(ResponseItemPtr& item, std::uint16_t* room, std::uint16_t timeoutMs);

    // Waits up to timeoutMs (0: no wait, 0xFFFF: no limit) until an item is queued, without
    // taking it: 0 when one is there, -203 when none came in time.
    TervoError WaitForItem(std::uint16_t timeoutMs);

    // Every push from now on also sets event (null: none), for a thread that waits on other
    // work too and must wake when output comes. Set before the reader starts; the event
    // must outlive the pushes.
    void WakeOnPush(platform::ManualResetEvent* event) { wakeOnPush_ = event; }

    std::uint16_t Count() const;
    // Whether an item is queued, without the lock: for a waiter that spins on the queue.
    bool HasItem() const { return available_.Available(); }
    // Frees every item and drains the semaphore.
    void Clear();

    // Records an item the reader could not queue.
    void CountDropped(TervoError why);
    // Last error since the previous call (then cleared), and the lifetime drop count.
    TervoError TakeLastError();
    std::uint32_t Dropped() const;

private:
    // Takes a unit, waiting up to timeoutMs. A timed wait on a queue is a wait for device
    // output that was asked for: it spins a short while before it sleeps (see HandOffSpin).
    platform::WaitResult WaitForUnit(std::uint16_t timeoutMs, bool spin = true);
    TervoError TakeUnit(ResponseItemPtr& item, std::uint16_t* room, std::uint16_t timeoutMs,
                        bool spin);

    mutable platform::CriticalSection lock_;
    platform::Semaphore available_;
    platform::ManualResetEvent* wakeOnPush_ = nullptr;  // see WakeOnPush
    HandOffSpin spin_;                                  // for timed waits
    std::deque<ResponseItemPtr> items_;
    std::uint32_t dropped_ = 0;
    TervoError lastError_ = 0;
};

// What a transport's status poll reports to the background reader.
struct TransportStatus {
    TervoError LastError[kResponseQueueCount] = {};
    std::uint16_t Pending[kResponseQueueCount] = {};
    std::uint32_t Dropped[kResponseQueueCount] = {};
};
