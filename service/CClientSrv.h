#pragma once
// The client server: the TCP listener on port 8000 and the event listener on UDP port 8002.
// For now only its start and stop steps exist, so that the service's lifetime is complete;
// the listeners, their sockets and their threads are filled in by later work.

#include <cstdint>

#include "TervoTypes.h"

// Pause at the end of the stop step, giving the stopped sessions a moment to leave.
constexpr std::uint32_t kClientStopSettleMs = 100;

class CClientSrv {
};

// Start step of the client side, run by the service's start.
TervoError ProcClientStart();
// Stop step of the client side, run by the service's stop. Always 0.
TervoError ProcClientStop();
