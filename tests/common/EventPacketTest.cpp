/*
 * Checks how event datagrams are built and parsed: a 12-byte header, then as many data bytes as
 * the header announces. The expected bytes are spelled out, so they fix the field order and the
 * big-endian encoding as well as the sizes. Two fixed-size data formats, the interrupt status and
 * the transfer status, are tested apart from the datagram through their own write and read
 * functions.
 */
#include "common/EventPacket.h"

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "WireTestBytes.h"

using namespace tervo;

TEST(EventPacket, RegistrationRefusalIsATwelveByteHeaderWithoutData)
{
    Bytes out(kMaxEventDatagram);
    const int length = WriteEventDatagram(out.data(), out.size(), EVT_EVENT_PORT_CHANGED,
                                          ERR_NOT_FOUND, 2001, nullptr, 0);
    ASSERT_EQ(length, 12);
    out.resize(static_cast<std::size_t>(length));
    // After 0xC5 0x02 come error, event, data size and sender id in two bytes each, then two zero
    // bytes. The error is signed, so -200 travels as 0xFF38; 0x07D1 is sender 2001.
    EXPECT_EQ(out, B({0xC5, 0x02, 0xFF, 0x38, 0x04, 0x1F, 0x00, 0x00, 0x07, 0xD1, 0x00, 0x00}));
}

TEST(EventPacket, DataFollowsTheHeaderAndIsCounted)
{
    const char text[] = "Device is resetting";
    Bytes out(kMaxEventDatagram);
    // sizeof counts the NUL, so one is taken off: 19 characters are sent, and a receiver has to go
    // by DataSize, not by a terminator.
    const int length =
        WriteEventDatagram(out.data(), out.size(), EVT_RESETTING, 0, 1001, text, sizeof text - 1);
    ASSERT_EQ(length, 12 + 19);
    out.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(out, Cat({B({0xC5, 0x02, 0x00, 0x00, 0x08, 0x0B, 0x00, 0x13, 0x03, 0xE9, 0, 0}),
                        Bytes(text, text + 19)}));

    EventPacket packet;
    const std::uint8_t* data = nullptr;
    ASSERT_TRUE(ReadEventDatagram(out.data(), out.size(), packet, data));
    EXPECT_EQ(packet.Event, EVT_RESETTING);
    EXPECT_EQ(packet.Error, 0);
    EXPECT_EQ(packet.SenderId, 1001);
    EXPECT_EQ(Bytes(data, data + packet.DataSize), Bytes(text, text + 19));
}

TEST(EventPacket, DatagramIsLimitedTo1024Bytes)
{
    Bytes data(kMaxEventData + 1, 'x');
    // The 16 extra bytes leave room for an oversized datagram, so the -1 for kMaxEventData + 1
    // comes from the 1024-byte limit and not from the buffer.
    Bytes out(kMaxEventDatagram + 16);
    EXPECT_EQ(WriteEventDatagram(out.data(), out.size(), EVT_DATA_RECORD, 0, 1001, data.data(),
                                 kMaxEventData),
              1024);
    EXPECT_EQ(WriteEventDatagram(out.data(), out.size(), EVT_DATA_RECORD, 0, 1001, data.data(),
                                 kMaxEventData + 1),
              -1);
    // An output buffer too small for header and data is refused, not overrun.
    Bytes small(kEventHeaderSize + 3);
    EXPECT_EQ(WriteEventDatagram(small.data(), small.size(), EVT_MESSAGE, 0, 1001, data.data(), 4),
              -1);
}

TEST(EventPacket, MalformedDatagramsAreRefused)
{
    const Bytes good = B(
        {0xC5, 0x02, 0x00, 0x00, 0x08, 0x05, 0x00, 0x04, 0x03, 0xE9, 0, 0, 0x00, 0x00, 0x01, 0x00});
    struct Case {
        const char* what;
        Bytes wire;
    };
    // The last case keeps 15 of the 16 bytes, so three data bytes follow a header that announces
    // four.
    const Case cases[] = {
        {"empty", Bytes()},
        {"header cut short", Bytes(good.begin(), good.begin() + 11)},
        {"tcp marker", Cat({B({0x5C}), Bytes(good.begin() + 1, good.end())})},
        {"version 1", Cat({B({0xC5, 0x01}), Bytes(good.begin() + 2, good.end())})},
        {"data announced but missing", Bytes(good.begin(), good.begin() + 15)},
    };
    for (const Case& c : cases) {
        EventPacket packet;
        packet.Event = 0x1234;
        const std::uint8_t* data = nullptr;
        EXPECT_FALSE(ReadEventDatagram(c.wire.data(), c.wire.size(), packet, data)) << c.what;
        EXPECT_EQ(packet.Event, 0x1234) << c.what;
    }
    EventPacket packet;
    const std::uint8_t* data = nullptr;
    // The unaltered datagram is accepted, which shows that the refusals above come from the
    // changes made to it.
    EXPECT_TRUE(ReadEventDatagram(good.data(), good.size(), packet, data));
}

TEST(EventPacket, InterruptStatusIsBigEndian)
{
    Bytes out(kInterruptDataSize);
    WriteInterruptData(0x12345678, out.data());
    EXPECT_EQ(out, B({0x12, 0x34, 0x56, 0x78}));
    std::uint32_t status = 0;
    ASSERT_TRUE(ReadInterruptData(out.data(), out.size(), status));
    EXPECT_EQ(status, 0x12345678u);
    Bytes shorter(3);
    EXPECT_FALSE(ReadInterruptData(shorter.data(), shorter.size(), status));
}

TEST(EventPacket, TransferStatusIsSixteenBigEndianBytes)
{
    IoStatusData status;
    status.Result = ERR_TIMEOUT;
    status.RequestsDone = 3;
    status.BytesWritten = 70000;
    status.QueuedRequests = 2;

    Bytes out(kIoStatusDataSize);
    WriteIoStatusData(status, out.data());
    // 0xFF37 is -201, and 70000 is 0x00011170, too large for two bytes. The four zero bytes after
    // it and the final 0x03E8, 1000, come from defaults that this test does not set.
    EXPECT_EQ(out, B({0xFF, 0x37, 0x00, 0x03, 0x00, 0x01, 0x11, 0x70, 0, 0, 0, 0, 0x00, 0x02, 0x03,
                      0xE8}));

    IoStatusData read;
    ASSERT_TRUE(ReadIoStatusData(out.data(), out.size(), read));
    EXPECT_EQ(read.Result, ERR_TIMEOUT);
    EXPECT_EQ(read.RequestsDone, 3);
    EXPECT_EQ(read.BytesWritten, 70000u);
    EXPECT_EQ(read.QueuedRequests, 2);
    EXPECT_EQ(read.Trailer, 1000);
    Bytes shorter(out.begin(), out.end() - 1);
    EXPECT_FALSE(ReadIoStatusData(shorter.data(), shorter.size(), read));
}
