#pragma once
// The background reader of one device connection. Besides answering commands a controller sends
// output of its own: interrupt status, data records and message text. This thread takes that
// output from the connection's transport (its status poll also files the command responses that
// the I/O thread waits for) and sends each piece as an event datagram to every session attached
// to the connection, unless the connection's options switch that kind off. It never writes to
// the controller and never touches command responses.
//
// A transport failure of the status poll ends the thread and tells the attached sessions with
// EVT_DEVICE_DISCONNECTED; the I/O thread and the connection carry on until the sessions react.

#include <cstdint>
#include <memory>

#include "common/TervoTypes.h"
#include "core/CThreadCore.h"

struct DeviceRecord;

// A data record's event carries at most this many bytes.
constexpr std::uint16_t kDataRecordEventMax = 450;
// Pause of a pass on an idle serial line.
constexpr std::uint32_t kIdleSerialPauseMs = 10;

// The thread procedure; the start block names the context's BackgroundThread record and the
// DeviceContext. 0.
TervoError ThreadBackground(std::unique_ptr<ThreadStartBlock> block);

// How many bytes of a received data record go into its event: as many as its own length field
// (bytes 2 and 3, little-endian) says, but never more than were received nor more than
// kDataRecordEventMax. A record too short to hold the field is sent as received.
std::uint16_t DataRecordEventSize(const std::uint8_t* record, std::uint16_t received);
