#pragma once
// The event datagram sent from UDP port 8002 to a client's registered address, the registration
// datagram that asks for it, and the fixed-layout data of two events (interrupt status and
// transfer status).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/EventCodes.h"
#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "common/WireBytes.h"

namespace tervo {

constexpr std::size_t kEventHeaderSize = 12;
constexpr std::size_t kMaxEventDatagram = 1024;
constexpr std::size_t kMaxEventData = kMaxEventDatagram - kEventHeaderSize;

// Device output that reaches a binary session unasked goes out in datagrams of this size.
constexpr std::size_t kUnexpectedReplyDatagram = 450;
constexpr std::size_t kUnexpectedReplyPiece = kUnexpectedReplyDatagram - kEventHeaderSize;

// A registration is the session id as four ASCII digits, no terminator.
constexpr std::size_t kRegistrationSize = 4;

struct EventPacket {
    std::uint8_t Marker = PKT_EVENT;
    std::uint8_t Version = PROTOCOL_VERSION;
    TervoError Error = 0;        // result belonging to the event
    TervoEvent Event = 0;        // EventCode
    std::uint16_t DataSize = 0;  // data bytes after the header
    TervoId SenderId = 0;        // the device connection or client the event is about; 0 for none
    std::uint8_t Reserved[2] = {};
};

inline EventPacket MakeEventPacket(TervoEvent event, TervoError error, TervoId sender,
                                   std::uint16_t dataSize)
{
    EventPacket packet;
    packet.Event = event;
    packet.Error = error;
    packet.SenderId = sender;
    packet.DataSize = dataSize;
    return packet;
}

// Writes kEventHeaderSize bytes at out.
inline void WriteEventHeader(const EventPacket& packet, std::uint8_t* out)
{
    out[0] = packet.Marker;
    out[1] = packet.Version;
    PutI16BE(out + 2, packet.Error);
    PutU16BE(out + 4, packet.Event);
    PutU16BE(out + 6, packet.DataSize);
    PutU16BE(out + 8, packet.SenderId);
    std::memcpy(out + 10, packet.Reserved, sizeof packet.Reserved);
}

// Builds a whole datagram: the header, with DataSize = size, and the data. Returns its length,
// or -1 when the data exceed kMaxEventData or the datagram does not fit into outSize bytes.
inline int WriteEventDatagram(std::uint8_t* out, std::size_t outSize, TervoEvent event,
                              TervoError error, TervoId sender, const void* data, std::size_t size)
{
    if (out == nullptr || size > kMaxEventData || (size > 0 && data == nullptr) ||
        outSize < kEventHeaderSize + size)
        return -1;
    WriteEventHeader(MakeEventPacket(event, error, sender, static_cast<std::uint16_t>(size)), out);
    if (size > 0) std::memcpy(out + kEventHeaderSize, data, size);
    return static_cast<int>(kEventHeaderSize + size);
}

// Reads a received datagram. False when it is shorter than a header, does not carry PKT_EVENT of
// our version, or announces more data than it holds. On success data/dataSize give the payload
// (inside the datagram) and any bytes after it are ignored.
inline bool ReadEventDatagram(const std::uint8_t* in, std::size_t length, EventPacket& packet,
                              const std::uint8_t*& data)
{
    if (in == nullptr || length < kEventHeaderSize) return false;
    EventPacket read;
    read.Marker = in[0];
    read.Version = in[1];
    read.Error = GetI16BE(in + 2);
    read.Event = GetU16BE(in + 4);
    read.DataSize = GetU16BE(in + 6);
    read.SenderId = GetU16BE(in + 8);
    std::memcpy(read.Reserved, in + 10, sizeof read.Reserved);
    if (read.Marker != PKT_EVENT || read.Version != PROTOCOL_VERSION ||
        read.DataSize > length - kEventHeaderSize)
        return false;
    packet = read;
    data = in + kEventHeaderSize;
    return true;
}

// EVT_INTERRUPT data: the interrupt status.
constexpr std::size_t kInterruptDataSize = 4;

inline void WriteInterruptData(std::uint32_t status, std::uint8_t* out)
{
    PutU32BE(out, status);
}

inline bool ReadInterruptData(const std::uint8_t* in, std::size_t length, std::uint32_t& status)
{
    if (in == nullptr || length < kInterruptDataSize) return false;
    status = GetU32BE(in);
    return true;
}

// EVT_IO_STATUS data: the progress of an update or firmware transfer after one step.
constexpr std::size_t kIoStatusDataSize = 16;
constexpr std::uint16_t kIoStatusTrailer = 1000;

struct IoStatusData {
    TervoError Result = 0;             // result of the step
    std::uint16_t RequestsDone = 0;    // requests of the transfer handled so far
    std::uint32_t BytesWritten = 0;    // bytes of the transfer written so far
    std::uint32_t Spare = 0;           // always 0
    std::uint16_t QueuedRequests = 0;  // requests waiting in the connection's queue
    std::uint16_t Trailer = kIoStatusTrailer;
};

inline void WriteIoStatusData(const IoStatusData& status, std::uint8_t* out)
{
    PutI16BE(out, status.Result);
    PutU16BE(out + 2, status.RequestsDone);
    PutU32BE(out + 4, status.BytesWritten);
    PutU32BE(out + 8, status.Spare);
    PutU16BE(out + 12, status.QueuedRequests);
    PutU16BE(out + 14, status.Trailer);
}

inline bool ReadIoStatusData(const std::uint8_t* in, std::size_t length, IoStatusData& status)
{
    if (in == nullptr || length < kIoStatusDataSize) return false;
    status.Result = GetI16BE(in);
    status.RequestsDone = GetU16BE(in + 2);
    status.BytesWritten = GetU32BE(in + 4);
    status.Spare = GetU32BE(in + 8);
    status.QueuedRequests = GetU16BE(in + 12);
    status.Trailer = GetU16BE(in + 14);
    return true;
}

}  // namespace tervo
