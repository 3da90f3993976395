#pragma once
// The record that tells a client about its own session: the binary answer to INFO CLIENT and
// INFO ID, from which a program learns the id it registers for events.

#include <cstdint>
#include <cstring>

#include "common/TaggedFields.h"
#include "common/TervoTypes.h"

namespace tervo {

constexpr int kClientInfoBufferSize = 5120;
constexpr std::size_t kClientAddressSize = 256;
constexpr std::size_t kClientConnectionSize = 256;

struct ClientInfoFields {
    TervoId Id = 0;                               // the session's id
    char Address[kClientAddressSize] = {};        // "cln:tcp:<peer ip>:<peer port>"
    std::uint8_t Kind = 0;                        // requester kind: 16 for a client session
    std::uint8_t Transport = 0;                   // 2 for TCP, 1 for UDP
    std::uint8_t Last = 255;                      // the requester's last byte
    std::uint8_t Spare = 0;                       // always 0
    TervoId ConnectionId = 0;                     // attached device connection, 0 when none
    char Connection[kClientConnectionSize] = {};  // its connection string, empty when none
};

// Writes the record into buffer (cleared first). Returns its length; kTagFailed (-1) when there
// is no buffer, size is below 1, or a field did not fit.
inline int EncodeClientInfo(std::uint8_t* buffer, int size, const ClientInfoFields& client)
{
    if (buffer == nullptr || size < 1) return kTagFailed;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    int position = EncodeU16(buffer, size, 0, client.Id);
    position = EncodeText(buffer, size, position, client.Address);
    position = EncodeU8(buffer, size, position, client.Kind);
    position = EncodeU8(buffer, size, position, client.Transport);
    position = EncodeU8(buffer, size, position, client.Last);
    position = EncodeU8(buffer, size, position, client.Spare);
    position = EncodeU16(buffer, size, position, client.ConnectionId);
    position = EncodeText(buffer, size, position, client.Connection);
    return EncodeEnd(buffer, size, position);
}

// Reads the record. False when any field is missing or does not fit; client is then unchanged.
inline bool DecodeClientInfo(const std::uint8_t* payload, int size, ClientInfoFields& client)
{
    ClientInfoFields read;
    int position = ReadTagU16(payload, size, 0, read.Id);
    position = ReadTagText(payload, size, position, read.Address);
    position = ReadTagU8(payload, size, position, read.Kind);
    position = ReadTagU8(payload, size, position, read.Transport);
    position = ReadTagU8(payload, size, position, read.Last);
    position = ReadTagU8(payload, size, position, read.Spare);
    position = ReadTagU16(payload, size, position, read.ConnectionId);
    position = ReadTagText(payload, size, position, read.Connection);
    if (position < 0) return false;
    client = read;
    return true;
}

}  // namespace tervo
