#pragma once
// How a reply travels to a binary session: as data packets of at most kMaxReplyPiece data bytes,
// each with the request's header and the same result. A piece shorter than kMaxReplyPiece ends
// the reply, so a reply whose length is a multiple of kMaxReplyPiece (none included) ends with
// an empty packet. Without a request header the reply is a lone short packet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

namespace tervo {

constexpr std::size_t kMaxReplyPiece = 5120;
constexpr std::size_t kMaxReplyPacket = kPacketHeaderSize + kMaxReplyPiece;

// A reader takes packets until one arrives with fewer data bytes than this.
constexpr bool IsLastReplyPiece(std::size_t dataSize)
{
    return dataSize < kMaxReplyPiece;
}

// Writes a PKT_SHORT preamble carrying error. Returns kPreambleSize, or -1 when out is too small.
inline int WriteShortPacket(std::uint8_t* out, std::size_t outSize, TervoError error)
{
    if (out == nullptr || outSize < kPreambleSize) return -1;
    WritePreamble(MakePreamble(PKT_SHORT, error), out);
    return static_cast<int>(kPreambleSize);
}

// Writes preamble, header (DataSize = size) and data as one packet. Returns its length, or -1
// when size exceeds a header's DataSize or the packet does not fit into outSize bytes.
inline int WriteDataPacket(std::uint8_t* out, std::size_t outSize, TervoError error,
                           const DataHeader& header, const void* data, std::size_t size)
{
    if (out == nullptr || size > UINT16_MAX || (size > 0 && data == nullptr) ||
        outSize < kPacketHeaderSize + size)
        return -1;
    DataHeader sent = header;
    sent.DataSize = static_cast<std::uint16_t>(size);
    WritePreamble(MakePreamble(PKT_DATA, error), out);
    WriteDataHeader(sent, out + kPreambleSize);
    if (size > 0) std::memcpy(out + kPacketHeaderSize, data, size);
    return static_cast<int>(kPacketHeaderSize + size);
}

// Sends a reply through write(const std::uint8_t* packet, std::size_t length) -> int, one call
// per packet (a negative return is a failed write). Stops at the first failed write and returns
// its code; otherwise returns the last write's result. The caller holds the session's send lock
// for the whole reply so that its packets are not interleaved with other writes.
template <typename WritePacket>
int SendSplitReply(TervoError result, const DataHeader* header, const void* data, int size,
                   WritePacket&& write)
{
    std::array<std::uint8_t, kMaxReplyPacket> packet;
    if (header == nullptr) {
        const int length = WriteShortPacket(packet.data(), packet.size(), result);
        return write(static_cast<const std::uint8_t*>(packet.data()),
                     static_cast<std::size_t>(length));
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t remaining = (bytes == nullptr || size < 1) ? 0 : static_cast<std::size_t>(size);
    for (;;) {
        const std::size_t piece = remaining < kMaxReplyPiece ? remaining : kMaxReplyPiece;
        const int length =
            WriteDataPacket(packet.data(), packet.size(), result, *header, bytes, piece);
        const int written = write(static_cast<const std::uint8_t*>(packet.data()),
                                  static_cast<std::size_t>(length));
        if (written < 0 || IsLastReplyPiece(piece)) return written;
        bytes += piece;
        remaining -= piece;
    }
}

}  // namespace tervo
