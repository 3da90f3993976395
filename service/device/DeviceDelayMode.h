#pragma once
// The delay modes (IO_DELAY, IO_DELAY_CHECK) of a device connection, on its I/O thread: one
// client reads a long answer of the controller (a program or array upload) as a stream of
// partial replies, while every other client's command is turned away.
//
// The request that enters the mode writes its command (ProcIos); from then on the I/O thread
// calls ProcDelayReply once per pass instead of taking requests, until the stream ends:
//   IO_DELAY        at Ctrl-Z ':' or at CR LF ':' not preceded by '`' (the markers may be
//                   split over several reads), or at the first read that brings nothing;
//   IO_DELAY_CHECK  at a read that ends with ':' or '?', or one that brings nothing.
// Each read before the end is answered with -595 (more to come), the last with 0, or with
// -201 when the stream never brought a byte. The mode then goes back to the return mode.

#include <cstdint>

#include "common/TervoProtocol.h"

struct DeviceContext;

// Reads of a delay stream after the first wait this long (serial lines answer slower).
constexpr std::uint16_t kDelayNextReadMs = 50;
constexpr std::uint16_t kDelayNextReadSerialMs = 800;
// Bytes of one partial reply.
constexpr int kDelayReadSize = 450;
// The text that turns away another client's DATA request during a delay transfer.
constexpr const char kServerUsedByText[] = "Server is currently used by %s";

// One step of the delay transfer. header is that of the request that began the mode: its
// IoMode is set to the current mode and its Wait to the later reads' wait. returnMode is the
// mode to go back to at the end; a detaching holder may set it (ProcEvents).
void ProcDelayReply(DeviceContext& context, std::uint32_t* returnMode, tervo::DataHeader* header);

// Whether the stream ends with the bytes just read (count of them at bytes): keeps the last
// four bytes of the stream in context.DelayTail.
bool DelayStreamEnded(DeviceContext& context, const std::uint8_t* bytes, int count);
