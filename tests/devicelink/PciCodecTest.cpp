// The PCI card's codecs, which the service's driver and the simulator's card stand-in share:
// the stand-in socket's frames and the pending-count block of a wait. Both ends must agree on
// every byte, so the layout is checked byte for byte, not only by a round trip.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "devicelink/PciBlock.h"
#include "devicelink/PciSocketProtocol.h"

using namespace platform;

namespace {

TEST(PciFrameCodec, HeaderIsLittleEndianWithThePayloadBehind)
{
    PciFrame frame;
    frame.Request = PCI_FRAME_WRITE;
    // Each byte of Id and of Value differs from its neighbours, so any swap in the byte order
    // shows.
    frame.Id = 0x01020304;
    frame.Value = 0xA0B0C0D0;
    frame.Status = PCI_STATUS_BUSY;
    frame.Payload = "MG 1\r";
    const std::string packet = EncodePciFrame(frame);
    // Id, Value and Status sit at offsets 4, 8 and 12, low byte first. The explicit length keeps
    // the NUL bytes; a string made from the pointer alone would end after two bytes.
    const std::string header("\x01\x01\x00\x00"
                             "\x04\x03\x02\x01"
                             "\xD0\xC0\xB0\xA0"
                             "\x03\x00\x00\x00",
                             kPciFrameHeaderSize);
    EXPECT_EQ(packet, header + "MG 1\r");

    PciFrame decoded;
    ASSERT_TRUE(DecodePciFrame(packet.data(), packet.size(), decoded));
    EXPECT_EQ(decoded.Request, frame.Request);
    EXPECT_EQ(decoded.Id, frame.Id);
    EXPECT_EQ(decoded.Value, frame.Value);
    EXPECT_EQ(decoded.Status, frame.Status);
    EXPECT_EQ(decoded.Payload, frame.Payload);
}

TEST(PciFrameCodec, PayloadIsCutAndBadSizesRefused)
{
    PciFrame frame;
    frame.Payload.assign(kPciFrameMaxPayload + 10, 'x');
    const std::string packet = EncodePciFrame(frame);
    // An overlong payload is shortened to the limit rather than refused, so the ten extra bytes
    // are lost.
    EXPECT_EQ(packet.size(), kPciFrameMaxSize);

    PciFrame decoded;
    EXPECT_FALSE(DecodePciFrame(packet.data(), kPciFrameHeaderSize - 1, decoded));
    const std::string tooLong = packet + "y";
    EXPECT_FALSE(DecodePciFrame(tooLong.data(), tooLong.size(), decoded));
    // The decoder goes by the size it is given, not by what lies behind it in the buffer: a bare
    // header is a whole frame with an empty payload.
    ASSERT_TRUE(DecodePciFrame(packet.data(), kPciFrameHeaderSize, decoded));
    EXPECT_TRUE(decoded.Payload.empty());
}

TEST(PciPendingCodec, CountsSitAtTheirOffsets)
{
    PciPending pending;
    pending.Request = 1;
    pending.TextPending = 0x11223344;
    pending.BlocksPending = 0x5566;
    // The array starts uninitialised, so the comparison also demands that the encoder writes the
    // bytes that carry no count, as zeros.
    std::uint8_t bytes[kPciPendingSize];
    EncodePciPending(pending, bytes);
    const std::uint8_t expected[kPciPendingSize] = {1,    0,    0,    0,    0x44, 0x33,
                                                    0x22, 0x11, 0x66, 0x55, 0,    0};
    // Strings built with an explicit length compare the whole block, zeros included.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
              std::string(reinterpret_cast<const char*>(expected), sizeof expected));

    const PciPending decoded = DecodePciPending(bytes);
    EXPECT_EQ(decoded.Request, 1);
    EXPECT_EQ(decoded.TextPending, 0x11223344u);
    EXPECT_EQ(decoded.BlocksPending, 0x5566);
}

}  // namespace
