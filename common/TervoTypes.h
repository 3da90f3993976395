#pragma once
// The three scalar types that travel between the service, the suite and the simulator.

#include <cstdint>

// Id the service gives each client session (2000..4999), device connection (1000..1999)
// and internal part of the server (9000..9999). Sender of every event datagram.
using TervoId = std::uint16_t;

// Event code carried by an event datagram (see EventCode in the protocol records).
using TervoEvent = std::uint16_t;

// Result of every operation: 0 and above is success, negative values are failures.
using TervoError = std::int16_t;
