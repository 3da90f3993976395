#pragma once
// The stand-in PCI driver's protocol: a card serves one Unix-domain SOCK_SEQPACKET socket (an
// "HXPCIn" entry of the device-name folder) and the driver client talks to it in frames, one
// frame per packet. Every frame has a 16-byte little-endian header:
//
//   0  uint32  request   what the frame is about (the codes below)
//   4  uint32  id        the client's number for the request; the answer carries it back
//   8  uint32  value     request-specific (see the codes)
//   12 uint8   status    in answers: PCI_STATUS_*; 0 in requests
//   13 3 bytes zero
//
// followed by at most kPciFrameMaxPayload bytes of payload.
//
// On connect the card sends PCI_FRAME_HELLO with PCI_STATUS_OK, or with PCI_STATUS_BUSY and
// closes when another client has the card open: a card is opened by one user at a time.
// Requests and their answers (each request is answered exactly once, possibly much later, so
// several can be outstanding; PCI_FRAME_CANCEL is never answered itself):
//
//   PCI_FRAME_WRITE           payload: text for the card; answer value: bytes taken
//   PCI_FRAME_READ_TEXT       value: most bytes wanted; answered when text is there, payload text
//   IOCTL_HXPCI_READ_BLOCK    answered when a block is there; payload: the block (<= 520 bytes)
//   IOCTL_HXPCI_WAIT_INTERRUPT  payload: 12-byte PciPending request; answered when output is
//                             pending, payload: 12-byte PciPending with the counts
//   IOCTL_HXPCI_GET_INFO      answer payload: three uint16 identifiers
//   PCI_FRAME_CANCEL          value: id of an outstanding request, which is then answered at
//                             once with PCI_STATUS_ABORTED (a request already answered is not)
//
// A failed request is answered with PCI_STATUS_FAILED and an errno in value.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The card driver's control codes, used as the request codes of their frames.
constexpr std::uint32_t IOCTL_HXPCI_READ_BLOCK = 0x222400;
constexpr std::uint32_t IOCTL_HXPCI_WAIT_INTERRUPT = 0x22243C;
constexpr std::uint32_t IOCTL_HXPCI_GET_INFO = 0x222440;
// The stand-in's own requests for what the driver does with plain reads and writes.
constexpr std::uint32_t PCI_FRAME_HELLO = 0x0100;
constexpr std::uint32_t PCI_FRAME_WRITE = 0x0101;
constexpr std::uint32_t PCI_FRAME_READ_TEXT = 0x0102;
constexpr std::uint32_t PCI_FRAME_CANCEL = 0x0103;

enum PciFrameStatus : std::uint8_t {
    PCI_STATUS_OK = 0,
    PCI_STATUS_ABORTED = 1,
    PCI_STATUS_FAILED = 2,
    PCI_STATUS_BUSY = 3,
};

constexpr std::size_t kPciFrameHeaderSize = 16;
constexpr std::size_t kPciFrameMaxPayload = 4096;
constexpr std::size_t kPciFrameMaxSize = kPciFrameHeaderSize + kPciFrameMaxPayload;

struct PciFrame {
    std::uint32_t Request = 0;
    std::uint32_t Id = 0;
    std::uint32_t Value = 0;
    std::uint8_t Status = PCI_STATUS_OK;
    std::string Payload;
};

// Header and payload; the payload is cut at kPciFrameMaxPayload.
std::string EncodePciFrame(const PciFrame& frame);
// False for a packet shorter than the header or longer than kPciFrameMaxSize.
bool DecodePciFrame(const void* bytes, std::size_t size, PciFrame& frame);

}  // namespace platform
