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
    Clear();
    posted_.Close();
}

TervoError CRequestQueue::RefusalLocked() const
{
    if (open_ == 0 && closeResult_ != 0) return closeResult_;
    if (limit_ > 0 && count_ >= limit_) return tervo::ERR_SERVER_BUSY;
    return tervo::RESULT_OK;
}

TervoError CRequestQueue::Enqueue(std::unique_ptr<RequestItem> item)
{
    ListAppend(items_, std::move(item));
    ++count_;
    posted_.Set();
    return tervo::RESULT_OK;
}

TervoError CRequestQueue::PostData(const RequesterInfo& requester,
                                   const tervo::DataHeader& header, const void* data,
                                   std::uint32_t size, TervoError result)
{
    platform::CriticalSectionLock hold(lock_);
    if (TervoError refusal = RefusalLocked()) return refusal;
    std::unique_ptr<RequestItem> item = NewItem(requester, header, result);
    if (!item) return tervo::ERR_NO_MEMORY;
    if (data != nullptr && size > 0) {
        // One byte more than the data, so that a text reply can be read as a C string.
        item->Data = AllocateZeroed(std::size_t{size} + 1);
        if (!item->Data) return tervo::ERR_NO_MEMORY;
        std::memcpy(item->Data.get(), data, size);
        item->Size = size;
    }
    return Enqueue(std::move(item));
}

TervoError CRequestQueue::PostData(const RequesterInfo& requester,
                                   const tervo::DataHeader& header, ByteBuffer data,
                                   std::uint32_t size, TervoError result)
{
    platform::CriticalSectionLock hold(lock_);
    if (TervoError refusal = RefusalLocked()) return refusal;
    std::unique_ptr<RequestItem> item = NewItem(requester, header, result);
    if (!item) return tervo::ERR_NO_MEMORY;
    item->Data = std::move(data);
    item->Size = size;
    return Enqueue(std::move(item));
}

TervoError CRequestQueue::Post(const RequesterInfo& requester, const tervo::DataHeader& header)
{
    platform::CriticalSectionLock hold(lock_);
    if (open_ == 0 && closeResult_ != 0) return closeResult_;
    std::unique_ptr<RequestItem> item = NewItem(requester, header, tervo::RESULT_OK);
    if (!item) return tervo::ERR_NO_MEMORY;
    item->Urgent = 1;
    RequestItem* firstNormal = items_.head;
    while (firstNormal != nullptr && firstNormal->Urgent != 0) firstNormal = firstNormal->next;
    ListInsert(items_, std::move(item), firstNormal);
    ++count_;
    posted_.Set();
    return tervo::RESULT_OK;
}

std::unique_ptr<RequestItem> CRequestQueue::Take()
{
    platform::CriticalSectionLock hold(lock_);
    std::unique_ptr<RequestItem> item = ListUnlink(items_, items_.head);
    if (item) --count_;
    posted_.Reset();
    return item;
}

void CRequestQueue::Clear()
{
    platform::CriticalSectionLock hold(lock_);
    while (items_.head != nullptr) FreeRequestItem(ListUnlink(items_, items_.head));
    count_ = 0;
    posted_.Reset();
}

void CRequestQueue::Close(TervoError closeResult)
{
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
    limit_ = items > 0 ? items : 0;
}

int CRequestQueue::Count() const
{
    platform::CriticalSectionLock hold(lock_);
    return count_;
}
