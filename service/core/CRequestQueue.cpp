/*
 * Hands items from posting threads to a taker through a list, a count and an event, with one lock
 * around the list and the open state. PostData builds its item outside the lock, then Enqueue
 * decides on refusal, appends and wakes the taker. Post does the same for an urgent item, which it
 * places ahead of the normal ones. The taker waits in AwaitItem or on the event itself and then
 * unlinks the head with Take.
 */
#include "core/CRequestQueue.h"

#include <cstring>
#include <utility>

#include "common/ResultCodes.h"

namespace {

std::unique_ptr<RequestItem> NewItem(const RequesterInfo& requester,
                                     const tervo::DataHeader& header, TervoError result)
{
    std::unique_ptr<RequestItem> item = MakeOrNull<RequestItem>();
    if (!item) return nullptr;
    item->Result = result;
    CopyRequesterInfo(requester, item->Requester);
    std::memcpy(&item->Header, &header, sizeof header);
    return item;
}

}  // namespace

CRequestQueue::~CRequestQueue()
{
    // Clear resets the event, so it has to run before the event is closed.
    Clear();
    posted_.Close();
}

TervoError CRequestQueue::Refusal() const
{
    platform::CriticalSectionLock hold(lock_);
    return RefusalLocked();
}

TervoError CRequestQueue::RefusalLocked() const
{
    // A queue closed with result 0 passes this test and goes on accepting items.
    if (open_ == 0 && closeResult_ != 0) return closeResult_;
    // With a limit of 2 and two items queued, the third post is refused. Urgent items count here
    // too, although they are not refused for the limit themselves.
    if (limit_ > 0 && count_ >= limit_) return tervo::ERR_SERVER_BUSY;
    return tervo::RESULT_OK;
}

TervoError CRequestQueue::Enqueue(std::unique_ptr<RequestItem> item)
{
    {
        platform::CriticalSectionLock hold(lock_);
        // Tested again although PostData has already asked: the lock was free in between, and
        // another thread may have closed or filled the queue.
        if (TervoError refusal = RefusalLocked()) return refusal;
        ListAppend(items_, std::move(item));
        ++count_;
    }
    WakeTaker();
    return tervo::RESULT_OK;
}

void CRequestQueue::WakeTaker()
{
    // Outside the queue's lock, and the waiters woken outside the event's: a woken taker
    // goes straight for the lock, and would sleep once more on finding it held. The posters
    // hold on to the queue's owner, so the queue outlives this call.
    posted_.SetWakingAfterUnlock();
}

TervoError CRequestQueue::PostData(const RequesterInfo& requester, const tervo::DataHeader& header,
                                   const void* data, std::uint32_t size, TervoError result,
                                   std::uint32_t sent)
{
    // An early test that spares the allocation and the copy when the post would be refused anyway;
    // Enqueue has the final say.
    if (TervoError refusal = Refusal()) return refusal;
    std::unique_ptr<RequestItem> item = NewItem(requester, header, result);
    if (!item) return tervo::ERR_NO_MEMORY;
    item->Sent = sent;
    if (data != nullptr && size > 0) {
        // One byte more than the data, so that a text reply can be read as a C string.
        item->Data = AllocateZeroed(std::size_t{size} + 1);
        if (!item->Data) return tervo::ERR_NO_MEMORY;
        std::memcpy(item->Data.get(), data, size);
        item->Size = size;
    }
    return Enqueue(std::move(item));
}

TervoError CRequestQueue::PostData(const RequesterInfo& requester, const tervo::DataHeader& header,
                                   ByteBuffer data, std::uint32_t size, TervoError result)
{
    // The buffer already belongs to this call, so it is freed on a refusal as well as on success
    // without a taker.
    if (TervoError refusal = Refusal()) return refusal;
    std::unique_ptr<RequestItem> item = NewItem(requester, header, result);
    if (!item) return tervo::ERR_NO_MEMORY;
    item->Data = std::move(data);
    item->Size = size;
    return Enqueue(std::move(item));
}

TervoError CRequestQueue::Post(const RequesterInfo& requester, const tervo::DataHeader& header)
{
    std::unique_ptr<RequestItem> item = NewItem(requester, header, tervo::RESULT_OK);
    if (!item) return tervo::ERR_NO_MEMORY;
    item->Urgent = 1;
    {
        platform::CriticalSectionLock hold(lock_);
        if (open_ == 0 && closeResult_ != 0) return closeResult_;
        // Walks past the urgent items at the front. With urgent A and B before normal C, the walk
        // stops at C, and the new item goes between B and C.
        RequestItem* firstNormal = items_.head;
        while (firstNormal != nullptr && firstNormal->Urgent != 0)
            firstNormal = firstNormal->next;
        ListInsert(items_, std::move(item), firstNormal);
        ++count_;
    }
    WakeTaker();
    return tervo::RESULT_OK;
}

platform::WaitResult CRequestQueue::AwaitItem(std::uint32_t timeoutMs)
{
    // Success in the spin leaves the event untouched. Another taker may be faster, so Signalled
    // does not promise that Take finds an item.
    if (spin_.Until([this] { return HasItems(); })) return platform::WaitResult::Signalled;
    return posted_.Wait(timeoutMs);
}

std::unique_ptr<RequestItem> CRequestQueue::Take()
{
    platform::CriticalSectionLock hold(lock_);
    std::unique_ptr<RequestItem> item = ListUnlink(items_, items_.head);
    if (item) --count_;
    // Posters signal after leaving the lock, so a signal can arrive when its item is already
    // taken. The taker then wakes to an empty queue and has to wait again.
    posted_.Reset();
    return item;
}

void CRequestQueue::Clear()
{
    platform::CriticalSectionLock hold(lock_);
    while (items_.head != nullptr)
        FreeRequestItem(ListUnlink(items_, items_.head));
    count_ = 0;
    posted_.Reset();
}

void CRequestQueue::Close(TervoError closeResult)
{
    // Closing does not signal the event, so a taker that is already waiting sleeps on until a post
    // or its time-out.
    platform::CriticalSectionLock hold(lock_);
    open_ = 0;
    closeResult_ = closeResult;
}

void CRequestQueue::Reopen()
{
    platform::CriticalSectionLock hold(lock_);
    open_ = 1;
}

bool CRequestQueue::IsOpen() const
{
    platform::CriticalSectionLock hold(lock_);
    return open_ != 0;
}

TervoError CRequestQueue::CloseResult() const
{
    platform::CriticalSectionLock hold(lock_);
    return closeResult_;
}

void CRequestQueue::SetLimit(int items)
{
    platform::CriticalSectionLock hold(lock_);
    // A limit set below the present count drops nothing; PostData is refused until enough items
    // have been taken.
    limit_ = items > 0 ? items : 0;
}

int CRequestQueue::Count() const
{
    platform::CriticalSectionLock hold(lock_);
    return count_;
}
