#pragma once
// What the PCI card delivers and how a wait for its output is asked and answered: shared by the
// service's driver and the simulator's card stand-in, which must agree on every byte.

#include <cstddef>
#include <cstdint>

namespace platform {

// One block as the card delivers it (little-endian): tag (4 bytes; kPciDataRecordTag is a
// data record, any other value is an interrupt status, the tag itself being the status),
// data-record length (2 bytes), data-record bytes.
constexpr std::size_t kPciBlockSize = 520;
constexpr std::size_t kPciBlockHeaderSize = 6;
constexpr std::size_t kPciMaxRecordSize = kPciBlockSize - kPciBlockHeaderSize;
constexpr std::uint32_t kPciDataRecordTag = 0xBC;

// What the card has waiting; a wait request asks with every field 1.
struct PciPending {
    std::uint8_t Request = 0;         // 1 in a request
    std::uint32_t TextPending = 0;    // non-zero: text to read
    std::uint16_t BlocksPending = 0;  // blocks to read
};
constexpr std::size_t kPciPendingSize = 12;
void EncodePciPending(const PciPending& pending, std::uint8_t* bytes);
PciPending DecodePciPending(const std::uint8_t* bytes);

// The card's identifiers: the first two name its model.
constexpr std::size_t kPciInfoCount = 3;

}  // namespace platform
