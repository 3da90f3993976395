#pragma once
// One request of a client session to a device connection, or one reply back: the element of
// a CRequestQueue. The item owns its data.

#include <cstdint>
#include <memory>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/BufferHelpers.h"
#include "core/IntrusiveList.h"
#include "core/RequesterInfo.h"

struct RequestItem : ListLinks<RequestItem> {
    std::uint8_t Urgent = 0;     // 1 when queued by CRequestQueue::Post (ahead of the others)
    TervoError Result = 0;       // what a reply carries; 0 in requests
    RequesterInfo Requester;     // the session the request came from or the reply goes to
    tervo::DataHeader Header{};  // the request's header, byte for byte
    ByteBuffer Data;             // the data bytes; empty when there are none
    std::uint32_t Size = 0;      // number of data bytes
    std::uint32_t Sent = 0;      // a reply: bytes of its packet written to the client already
};

// Frees the item's data, clears its requester and frees the item.
void FreeRequestItem(std::unique_ptr<RequestItem> item);
