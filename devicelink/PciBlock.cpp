/*
 * Converts PciPending to and from its 12-byte little-endian form.
 */
#include "devicelink/PciBlock.h"

#include "common/WireBytes.h"

namespace platform {

void EncodePciPending(const PciPending& pending, std::uint8_t* bytes)
{
    // Bytes 1 to 3, 10 and 11 belong to no field; clearing them keeps stale memory out of the
    // message.
    for (std::size_t i = 0; i < kPciPendingSize; ++i)
        bytes[i] = 0;
    bytes[0] = pending.Request;
    tervo::PutU32LE(bytes + 4, pending.TextPending);
    tervo::PutU16LE(bytes + 8, pending.BlocksPending);
}

PciPending DecodePciPending(const std::uint8_t* bytes)
{
    PciPending pending;
    pending.Request = bytes[0];
    pending.TextPending = tervo::GetU32LE(bytes + 4);
    pending.BlocksPending = tervo::GetU16LE(bytes + 8);
    return pending;
}

}  // namespace platform
