/*
 * Turns a PciFrame into the bytes of one packet and back, with the same field offsets both ways.
 */
#include "devicelink/PciSocketProtocol.h"

#include "common/WireBytes.h"

namespace platform {

namespace {

void PutU32(std::string& out, std::uint32_t value)
{
    // Low byte first: 0x222400 goes out as 00 24 22 00.
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string EncodePciFrame(const PciFrame& frame)
{
    std::string out;
    out.reserve(kPciFrameHeaderSize + frame.Payload.size());
    PutU32(out, frame.Request);
    PutU32(out, frame.Id);
    PutU32(out, frame.Value);
    out += static_cast<char>(frame.Status);
    out.append(3, '\0');
    // A longer payload is cut without an error: 5000 bytes leave as 4096, a packet of 4112.
    out += frame.Payload.substr(0, kPciFrameMaxPayload);
    return out;
}

bool DecodePciFrame(const void* bytes, std::size_t size, PciFrame& frame)
{
    // Tested before frame is touched; exactly 16 bytes is valid and gives an empty payload.
    if (bytes == nullptr || size < kPciFrameHeaderSize || size > kPciFrameMaxSize) return false;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    frame.Request = tervo::GetU32LE(data);
    frame.Id = tervo::GetU32LE(data + 4);
    frame.Value = tervo::GetU32LE(data + 8);
    frame.Status = data[12];
    frame.Payload.assign(reinterpret_cast<const char*>(data) + kPciFrameHeaderSize,
                         size - kPciFrameHeaderSize);
    return true;
}

}  // namespace platform
