#pragma once
// The I/O thread of one device connection. It brings the controller up with the connect
// sequence, then serves the connection's request queue one request at a time until it is told
// to stop or the connection ends, and finally takes the controller down and hands the
// connection back to the registry for deletion. It is the only thread that writes commands to
// the controller and reads their responses.
//
// Between requests it forwards device output that no request asked for to the client whose
// request ran last (EVT_UNEXPECTED_REPLY), sends the keep-alive to Ethernet controllers, and
// probes a UDP controller that has fallen silent (LinkSilenceWatch).

#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "core/CThreadCore.h"

// Longest wait for a request: in the unbuffered mode, and in every other mode.
constexpr std::uint32_t kIdleWaitUnbufferedMs = 100;
constexpr std::uint32_t kIdleWaitMs = 250;
// The keep-alive datagram: a single line feed.
constexpr std::uint8_t kKeepAliveByte = 0x0A;
// Text of the refusal of a mode switch that is not available.
constexpr const char kModeNotAvailableText[] = "Requested IO operation not available";

// The thread procedure; the start block names the connection's IoThread record and its
// CConnection. -99 without a block; 0 otherwise.
TervoError ProcController(std::unique_ptr<ThreadStartBlock> block);

// Device threads (I/O threads and their background readers) that have not ended yet.
int RunningDeviceThreads();
// Waits up to timeoutMs for every device thread to end: true when none is left. The library's
// unload calls it after telling the I/O threads to stop, before it tears down the objects those
// threads use.
bool WaitForDeviceThreads(std::uint32_t timeoutMs);
