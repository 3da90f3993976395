#pragma once
// Bringing a controller up and taking it down, on its connection's I/O thread.
//
// ConnController opens the transport, brings the controller's command interpreter into a known
// state (no echo), identifies it, starts the background reader, learns the Ethernet handles,
// switches the unsolicited output on and reads the data-record layout. DisconnController is the
// reverse. Both run only on the I/O thread, which owns the context; neither holds a lock while
// it talks to the controller.
//
// Problems that do not stop a connect reach the requester of the last CONNECT or DISCONNECT
// (the context's AttachRequester) as EVT_CONNECT_WARNING; a background reader that will not run
// as EVT_CONNECT_FAILED. The I/O thread sets AttachRequester to the first CONNECT's requester
// before the first connect, so that client learns why its connect went wrong.

#include <cstdint>

#include "common/TervoTypes.h"

struct DeviceContext;

// The first synchronising read waits this long for the controller's answer to "\r\r"...
constexpr std::uint32_t kSyncFirstReadMs = 1000;
// ...every later read this long, until the controller is quiet.
constexpr std::uint32_t kSyncNextReadMs = 10;
// A controller that is still sending this long after the "\r\r" is sending garbage.
constexpr std::uint32_t kSyncGarbageLimitMs = 2000;
// Every read of the echo-off step waits this long.
constexpr std::uint32_t kEchoReadMs = 500;
// Buffers of the direct reads and of the identification and event-handle replies.
constexpr int kConnectReadSize = 512;
// Reply waits of the identification commands and of the layout query.
constexpr std::uint16_t kIdentifyReplyMs = 500;
// Reply wait of the command-handle query.
constexpr std::uint16_t kHandleReplyMs = 1000;
// The background reader must be seen running within this many checks this far apart.
constexpr int kReaderStartChecks = 10;
constexpr std::uint32_t kReaderStartCheckMs = 100;
// How long the disconnect waits for the background reader to end.
constexpr std::uint32_t kReaderStopWaitMs = 2000;

// Runs the connect sequence. The result (0 or a TervoError) is also left in
// context.LastResult, from which the I/O thread answers the CONNECT request.
TervoError ConnController(DeviceContext& context);

// Runs the disconnect sequence. keep false: the connection ends (queued requests get -14, the
// attached clients get EVT_DEVICE_DISCONNECTED, the comm log is closed and the I/O thread is
// told to stop). keep true: only the controller side and the transport are closed, for a
// reconnect after a reset.
void DisconnController(DeviceContext& context, bool keep);

// A problem that does not stop the connect: to the log and, as EVT_CONNECT_WARNING, to the
// requester of the connect.
void ReportConnectWarning(DeviceContext& context, const char* text);

// Asks the controller for its data-record layout ("QZ"). True when context.DataRecordLayout was
// filled; context.LastResult holds the read's result.
bool UpdateDataRecordInfo(DeviceContext& context);
