#pragma once
// The one channel between client sessions and a device connection's I/O thread, in both
// directions: each connection owns one for its clients' requests, each session one for the
// replies of its device.
//
// Taking an item resets Posted even when more items remain, so a consumer always looks at the
// queue (Take, or GetListCount) before it waits on Posted, and waits with a time-out. Nobody
// holds the queue lock while waiting on Posted.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/HandOffSpin.h"
#include "core/IntrusiveList.h"
#include "core/RequestItem.h"
#include "platform/CriticalSection.h"
#include "platform/ManualResetEvent.h"

class CRequestQueue
{
public:
    CRequestQueue() = default;
    ~CRequestQueue();
    CRequestQueue(const CRequestQueue&) = delete;
    CRequestQueue& operator=(const CRequestQueue&) = delete;

    // Appends a request or reply with a copy of data (size + 1 bytes, NUL-terminated).
    // The queue's close result when it is closed; -501 when it holds its limit of items;
    // -98 when memory runs out; else 0. sent goes into the item's Sent.
    TervoError PostData(const RequesterInfo& requester, const tervo::DataHeader& header,
                        const void* data, std::uint32_t size, TervoError result,
                        std::uint32_t sent = 0);
    // The same, taking over the caller's buffer as it is instead of copying it.
    TervoError PostData(const RequesterInfo& requester, const tervo::DataHeader& header,
                        ByteBuffer data, std::uint32_t size, TervoError result);
    // Queues a request without data ahead of every non-urgent item (CONNECT, DISCONNECT, KILL);
    // urgent items keep their own order. Same results as PostData, but never refused for the
    // limit: ending a connection or a session must always be possible.
    TervoError Post(const RequesterInfo& requester, const tervo::DataHeader& header);

    // The head item, or none when the queue is empty. Resets Posted either way.
    std::unique_ptr<RequestItem> Take();
    // Frees every item and resets Posted.
    void Clear();

    // A closed queue refuses posts with closeResult (unless that is 0); queued items stay.
    void Close(TervoError closeResult);
    // Accepts posts again; the close result is kept.
    void Reopen();
    bool IsOpen() const;
    TervoError CloseResult() const;

    // Items beyond which PostData is refused; 0 (the default): no limit.
    void SetLimit(int items);
    int Count() const;
    // Whether an item is queued, read without the lock (for a waiter that spins before it
    // waits): a hint that may be stale at once.
    bool HasItems() const { return count_.load(std::memory_order_acquire) > 0; }

    // Signalled by every post; see above for how to wait on it.
    platform::WaitResult WaitPosted(std::uint32_t timeoutMs) { return posted_.Wait(timeoutMs); }
    // The same wait, for a taker that expects an item within microseconds (the reply to the
    // request it just posted): it spins a short while before it sleeps (see HandOffSpin).
    platform::WaitResult AwaitItem(std::uint32_t timeoutMs);
    // The same, ending as well when done() holds (a cheap test without a lock); whoever makes
    // it hold sets Posted after.
    template <typename Done>
    platform::WaitResult AwaitItemOr(std::uint32_t timeoutMs, Done done)
    {
        if (spin_.Until([&] { return HasItems() || done(); }))
            return platform::WaitResult::Signalled;
        return posted_.Wait(timeoutMs);
    }
    platform::ManualResetEvent& Posted() { return posted_; }

    // For GetListCount and for walking the queue under its lock.
    IntrusiveList<RequestItem>& Items() { return items_; }
    platform::CriticalSection& Lock() const { return lock_; }

private:
    // Why a post is refused now (0: it is not); the post checks again as it appends.
    TervoError Refusal() const;
    TervoError RefusalLocked() const;
    // Appends unless refused, then wakes the taker.
    TervoError Enqueue(std::unique_ptr<RequestItem> item);
    void WakeTaker();

    IntrusiveList<RequestItem> items_;
    std::atomic<int> count_{0};  // items in items_; changed only under lock_
    int limit_ = 0;              // 0: none
    mutable platform::CriticalSection lock_;
    std::uint8_t open_ = 1;
    TervoError closeResult_ = 0;
    platform::ManualResetEvent posted_{false};
    HandOffSpin spin_;  // for AwaitItem
};
