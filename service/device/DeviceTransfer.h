#pragma once
// One step of an update or firmware transfer on a device connection's I/O thread: each DATA
// request in IO_UPDATE or IO_FIRMWARE carries one block, which is written to the controller
// (paced, for the controllers and links that need it) and answered, and after which the
// requester gets an EVT_IO_STATUS with the progress of the whole transfer.
//
// Once a step has failed, every later block of the same transfer is refused with -205 without
// being written: the controller must never receive a program or an image with a hole in it.
// Entering the update or firmware mode again starts a new transfer.

#include <cstdint>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

struct DeviceContext;
struct RequesterInfo;

// Every read of a transfer step takes at most this many bytes.
constexpr int kTransferReadSize = 450;
// Paced writes: the very first piece of a transfer and the pause after it (longer in
// IO_FIRMWARE, where the controller is still starting its update mode)...
constexpr std::uint32_t kFirstPieceSize = 180;
constexpr std::uint32_t kFirstPiecePauseMs = 600;
constexpr std::uint32_t kFirstFirmwarePiecePauseMs = 1000;
// ...every other piece and the pause after it.
constexpr std::uint32_t kPacedPieceSize = 450;
constexpr std::uint32_t kPacedPiecePauseMs = 20;
// Serial pacing after the acknowledgement read: blocks shorter than this pause 1 ms, others
// kSerialPauseMsPerKilobyte per 1000 bytes.
constexpr std::uint32_t kSerialSmallBlock = 100;
constexpr std::uint32_t kSerialPauseMsPerKilobyte = 10;

// Carries out the block at context.CommandData (context.CommandSize bytes) as one step of the
// transfer and answers it with header. Sends EVT_IO_STATUS to requester afterwards.
void ProcTransferStep(DeviceContext& context, const RequesterInfo& requester,
                      const tervo::DataHeader& header);

// Writes the block at context.CommandData: in paced pieces (the first failed piece stops the
// block) or whole. LastResult as WriteController leaves it; returns the bytes that reached the
// controller.
std::uint32_t WriteTransferBlock(DeviceContext& context);

// Whether blocks go out in paced pieces: controllers of unknown model or in their
// operating-system mode, serial links, and PCI cards in firmware mode.
bool IsPacedTransfer(const DeviceContext& context);

// Opens the TCP link that the update and firmware modes of a UDP-connected controller use
// (context.EthUpdate), to the controller's address and port. 0, or the failure (the record is
// then closed and cleared). Logs as the mode switch does; mode names the mode being entered.
TervoError OpenUpdateLink(DeviceContext& context, std::uint32_t mode);
