#pragma once
// The firmware mode of a device connection, on its I/O thread. The set-up runs before the
// first block of a firmware transfer: the other attached clients are told (their sessions
// leave the controller), the controller is restarted and sent into its firmware-update mode
// with the guarded firmware-mode command. The clean-up runs with the request that leaves the
// mode: it waits for the controller's closing ':' and sends the closing commands; the I/O
// thread then ends the connection.

#include <cstdint>

#include "common/TervoProtocol.h"

struct DeviceContext;
struct RequesterInfo;

// Pause between answering the request that ends the firmware mode and telling its client.
constexpr std::uint32_t kFirmwareEndPauseMs = 500;
// Text of the answer to a firmware request whose set-up failed.
constexpr const char kFirmwareStartFailedText[] =
    "Failed to start firmware download due to %s (%i)";

// Every drain read waits this long.
constexpr std::uint16_t kFirmwareDrainReadMs = 500;
// Pause after each restart command and after the firmware-mode command.
constexpr std::uint32_t kFirmwareRestartPauseMs = 1000;
// Pause after the preparing writes on serial and PCI lines.
constexpr std::uint32_t kFirmwarePreparePauseMs = 5;
// The clean-up waits this long for the closing ':'...
constexpr std::uint32_t kFirmwareEndWaitMs = 10000;
// ...in reads of this long, each taking at most kFirmwareEndReadSize bytes...
constexpr std::uint16_t kFirmwareEndReadMs = 500;
constexpr int kFirmwareEndReadSize = 1024;
// ...and then this long for the answer to each closing command.
constexpr std::uint16_t kFirmwareClosingReplyMs = 5000;
// The clean-up hands back at most this many bytes of the controller's last output.
constexpr int kFirmwareCleanupBufferSize = 450;

// True when the controller was sent into its firmware-update mode; false with the failure in
// context.LastResult.
bool SetupFirmwareDownload(DeviceContext& context, const RequesterInfo& requester);

// Waits for the end of the download and closes it. buffer (kFirmwareCleanupBufferSize bytes)
// receives the controller's last output and length its size. True when that output ended with
// ':' and the closing commands were sent.
bool CleanupFirmwareDownload(DeviceContext& context, char* buffer, std::int16_t& length);

// The I/O thread's steps around a firmware transfer, run after a DATA request was admitted:
// The set-up, when the firmware mode was just entered. True when the request has been answered
// (the set-up failed: the mode went back to returnMode); false when its block is to be written.
bool RunPendingFirmwareSetup(DeviceContext& context, const RequesterInfo& requester,
                             std::uint32_t returnMode, const tervo::DataHeader& header);
// The clean-up, when the firmware mode has been left (and the mode is IO_NORMAL or
// IO_TRANSACTION). True when it ran: the request has been answered with the controller's last
// output, the queue is closed, the requester got EVT_DEVICE_DISCONNECTED with -504 and
// context.Running is 0. The request's own data is not written.
bool RunDueFirmwareCleanup(DeviceContext& context, const RequesterInfo& requester,
                           const tervo::DataHeader& header);

// The firmware-mode command for the device's link, with the helper library's guard words.
// Its length; 0 when the buffer is too small.
int FormatFirmwareModeCommand(bool ethernet, char* buffer, int size);
