#include "devicelink/PciBlock.h"

namespace platform {

void EncodePciPending(const PciPending& pending, std::uint8_t* bytes)
{
    for (std::size_t i = 0; i < kPciPendingSize; ++i) bytes[i] = 0;
    bytes[0] = pending.Request;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(pending.TextPending >> (8 * i));
    bytes[8] = static_cast<std::uint8_t>(pending.BlocksPending);
    bytes[9] = static_cast<std::uint8_t>(pending.BlocksPending >> 8);
}

PciPending DecodePciPending(const std::uint8_t* bytes)
{
    PciPending pending;
    pending.Request = bytes[0];
    pending.TextPending = std::uint32_t(bytes[4]) | std::uint32_t(bytes[5]) << 8 |
                          std::uint32_t(bytes[6]) << 16 | std::uint32_t(bytes[7]) << 24;
    pending.BlocksPending = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
    return pending;
}

}  // namespace platform
