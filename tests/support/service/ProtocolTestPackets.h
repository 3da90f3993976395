#pragma once
// Builds client-protocol packets byte for byte, for tests that speak to a session.

#include <cstdint>
#include <string>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

namespace protocoltest {

inline std::string WithNul(const std::string& text)
{
    return text + std::string(1, '\0');
}

inline tervo::DataHeader Header(std::uint8_t cmd, std::uint8_t type, std::uint8_t ioMode = 0,
                                std::uint8_t id = 0)
{
    tervo::DataHeader header{};
    header.Cmd = cmd;
    header.Type = type;
    header.IoMode = ioMode;
    header.Id = id;
    return header;
}

// The preamble alone without a header; else preamble, header (its size set to the data's) and data.
inline std::string Packet(std::uint8_t marker, TervoError error, const tervo::DataHeader* header,
                          const std::string& data = {})
{
    std::uint8_t bytes[tervo::kPacketHeaderSize];
    tervo::WritePreamble(tervo::MakePreamble(marker, error), bytes);
    if (header == nullptr) return std::string(reinterpret_cast<char*>(bytes), tervo::kPreambleSize);
    tervo::DataHeader sent = *header;
    sent.DataSize = static_cast<std::uint16_t>(data.size());
    tervo::WriteDataHeader(sent, bytes + tervo::kPreambleSize);
    return std::string(reinterpret_cast<char*>(bytes), tervo::kPacketHeaderSize) + data;
}

}  // namespace protocoltest
