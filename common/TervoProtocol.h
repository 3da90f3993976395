#pragma once
// The TCP packet records of the client channel (port 8000): the 4-byte preamble that starts every
// packet in both directions and the 12-byte header of a data packet. In memory the records hold
// host-order values; WriteXxx/ReadXxx convert to and from the big-endian wire form.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/TervoTypes.h"
#include "common/WireBytes.h"

namespace tervo {

constexpr std::uint8_t PKT_SHORT = 0x55;  // 'U': the preamble is the whole packet
constexpr std::uint8_t PKT_DATA = 0x5C;   // '\': a DataHeader and its data follow
constexpr std::uint8_t PKT_EVENT = 0xC5;  // marker of an event datagram (port 8002)
constexpr std::uint8_t PROTOCOL_VERSION = 2;

constexpr std::uint16_t CLIENT_TCP_PORT = 8000;    // binary and text sessions
constexpr std::uint16_t CLIENT_EVENT_PORT = 8002;  // event registration and event datagrams
// The help viewer's port (UDP on 127.0.0.1), where the suite sends its help requests.
constexpr std::uint16_t HELP_REQUEST_PORT = 8999;
// A controller's command port (TCP and UDP), which is also the port of the network search.
constexpr std::uint16_t CONTROLLER_PORT = 23;

constexpr std::size_t kPreambleSize = 4;
constexpr std::size_t kDataHeaderSize = 12;
constexpr std::size_t kPacketHeaderSize = kPreambleSize + kDataHeaderSize;

// Reply time-outs carried in DataHeader::Wait (milliseconds). Values from WAIT_NO_LIMIT up mean
// "no limit"; the suite asks WAIT_DEFAULT for ordinary commands.
constexpr std::uint16_t WAIT_NONE = 0;
constexpr std::uint16_t WAIT_DEFAULT = 500;
constexpr std::uint16_t WAIT_NO_LIMIT = 0x8000;

struct PacketPreamble {
    std::uint8_t Marker;   // PKT_SHORT or PKT_DATA
    std::uint8_t Version;  // PROTOCOL_VERSION
    TervoError Error;      // result of a reply; 0 in requests
};

// Kept trivially copyable and exactly 12 bytes: request queues copy it whole.
struct DataHeader {
    std::uint8_t Cmd;          // CmdCode
    std::uint8_t Type;         // TypeCode
    std::uint8_t IoMode;       // IoModeCode letter
    std::uint8_t Id;           // sequence number chosen by the client, echoed in every reply
    std::uint16_t Wait;        // reply time-out of a DATA request, ms (host order in memory)
    std::uint16_t DataSize;    // data bytes after the header (host order in memory)
    std::uint8_t Reserved[4];  // copied back unchanged
};

static_assert(sizeof(PacketPreamble) == kPreambleSize, "PacketPreamble must stay 4 bytes");
static_assert(sizeof(DataHeader) == kDataHeaderSize, "DataHeader must stay 12 bytes");

inline PacketPreamble MakePreamble(std::uint8_t marker, TervoError error)
{
    return PacketPreamble{marker, PROTOCOL_VERSION, error};
}

// Writes kPreambleSize bytes at out.
inline void WritePreamble(const PacketPreamble& preamble, std::uint8_t* out)
{
    out[0] = preamble.Marker;
    out[1] = preamble.Version;
    PutI16BE(out + 2, preamble.Error);
}

// Reads a preamble; false when fewer than kPreambleSize bytes are given. Does not judge the
// marker or version: see IsValidPreamble.
inline bool ReadPreamble(const std::uint8_t* in, std::size_t length, PacketPreamble& preamble)
{
    if (in == nullptr || length < kPreambleSize) return false;
    preamble.Marker = in[0];
    preamble.Version = in[1];
    preamble.Error = GetI16BE(in + 2);
    return true;
}

// A TCP packet may start only with PKT_SHORT or PKT_DATA of our version; anything else means the
// peer does not speak this protocol and the stream cannot be resynchronised.
inline bool IsValidPreamble(const PacketPreamble& preamble)
{
    return preamble.Version == PROTOCOL_VERSION &&
           (preamble.Marker == PKT_SHORT || preamble.Marker == PKT_DATA);
}

// Writes kDataHeaderSize bytes at out.
inline void WriteDataHeader(const DataHeader& header, std::uint8_t* out)
{
    out[0] = header.Cmd;
    out[1] = header.Type;
    out[2] = header.IoMode;
    out[3] = header.Id;
    PutU16BE(out + 4, header.Wait);
    PutU16BE(out + 6, header.DataSize);
    std::memcpy(out + 8, header.Reserved, sizeof header.Reserved);
}

// Reads a header; false when fewer than kDataHeaderSize bytes are given.
inline bool ReadDataHeader(const std::uint8_t* in, std::size_t length, DataHeader& header)
{
    if (in == nullptr || length < kDataHeaderSize) return false;
    header.Cmd = in[0];
    header.Type = in[1];
    header.IoMode = in[2];
    header.Id = in[3];
    header.Wait = GetU16BE(in + 4);
    header.DataSize = GetU16BE(in + 6);
    std::memcpy(header.Reserved, in + 8, sizeof header.Reserved);
    return true;
}

}  // namespace tervo
