/*
 * Empties a request item before its unique_ptr frees it on return.
 */
#include "core/RequestItem.h"

void FreeRequestItem(std::unique_ptr<RequestItem> item)
{
    if (!item) return;
    item->Data.reset();
    item->Size = 0;
    ClearRequesterInfo(item->Requester);
}
