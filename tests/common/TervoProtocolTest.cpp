/*
 * Pins the byte layout of the protocol's two fixed-size records, the packet preamble and the data
 * header. Each writer's output is compared with literal bytes, so a mistake shared by writer and
 * reader still fails. The readers take a length and refuse input shorter than the record, but they
 * do not judge what they read: whether a marker and version are acceptable is a separate question,
 * put to IsValidPreamble after a successful read.
 */
#include "common/TervoProtocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/ResultCodes.h"
#include "WireTestBytes.h"

using namespace tervo;

TEST(PacketPreamble, WritesMarkerVersionAndBigEndianError)
{
    Bytes out(kPreambleSize);
    WritePreamble(MakePreamble(PKT_DATA, MORE_DATA), out.data());
    // The error is a signed 16-bit number in two's complement, high byte first: 0xFDAD is 64941 -
    // 65536 = -595, and 0xFFF6 below is -10.
    EXPECT_EQ(out, B({0x5C, 0x02, 0xFD, 0xAD}));

    WritePreamble(MakePreamble(PKT_SHORT, ERR_NOT_SUPPORTED), out.data());
    EXPECT_EQ(out, B({0x55, 0x02, 0xFF, 0xF6}));
}

TEST(PacketPreamble, ReadsBackWhatWasWritten)
{
    Bytes wire = B({0x5C, 0x02, 0xFE, 0x09});  // -503
    PacketPreamble preamble{};
    ASSERT_TRUE(ReadPreamble(wire.data(), wire.size(), preamble));
    EXPECT_EQ(preamble.Marker, PKT_DATA);
    EXPECT_EQ(preamble.Version, PROTOCOL_VERSION);
    EXPECT_EQ(preamble.Error, ERR_IO_LOCKED);
    EXPECT_TRUE(IsValidPreamble(preamble));
}

// gcc 12 unrolls the loop of a short-input test and reports the reads of the inlined reader past
// each short buffer, on the path its length check closes: a false -Warray-bounds (the test tree's
// AddressSanitizer checks that no read goes past).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
TEST(PacketPreamble, ShortInputIsRefusedWithoutReadingPastIt)
{
    for (std::size_t length = 0; length < kPreambleSize; ++length) {
        Bytes wire(length, 0x55);  // exact-size allocation: a read past it is caught
        PacketPreamble preamble{};
        EXPECT_FALSE(ReadPreamble(wire.data(), wire.size(), preamble)) << length;
    }
    PacketPreamble preamble{};
    // The length is sufficient here, so only a check of the pointer itself can refuse the call.
    EXPECT_FALSE(ReadPreamble(nullptr, kPreambleSize, preamble));
}
#pragma GCC diagnostic pop

TEST(PacketPreamble, OnlyShortAndDataMarkersOfVersionTwoAreValid)
{
    struct Case {
        std::uint8_t marker;
        std::uint8_t version;
        bool valid;
    };
    // 'u' is 0x75, the lower-case form of PKT_SHORT's 0x55, so a marker check that ignored case
    // would fail here.
    const Case cases[] = {
        {PKT_SHORT, 2, true}, {PKT_DATA, 2, true},  {PKT_EVENT, 2, false}, {'u', 2, false},
        {0x00, 2, false},     {PKT_DATA, 1, false}, {PKT_DATA, 3, false},  {PKT_SHORT, 0, false},
    };
    for (const Case& c : cases) {
        Bytes wire = B({c.marker, c.version, 0, 0});
        PacketPreamble preamble{};
        // The read must succeed for the invalid rows too, since it goes by length alone.
        ASSERT_TRUE(ReadPreamble(wire.data(), wire.size(), preamble));
        EXPECT_EQ(IsValidPreamble(preamble), c.valid)
            << "marker " << int(c.marker) << " version " << int(c.version);
    }
}

TEST(DataHeader, IsTwelveBytesOnTheWireWithBigEndianWaitAndSize)
{
    DataHeader header{};
    header.Cmd = 15;
    header.Type = 0;
    header.IoMode = 'B';
    header.Id = 7;
    header.Wait = 500;
    header.DataSize = 0x1234;
    header.Reserved[0] = 1;
    header.Reserved[1] = 2;
    header.Reserved[2] = 3;
    header.Reserved[3] = 4;

    Bytes out(kDataHeaderSize);
    WriteDataHeader(header, out.data());
    // Bytes 0 to 3 are Cmd, Type, IoMode ('B' is 0x42) and Id, 4 and 5 are Wait (500 = 0x01F4), 6
    // and 7 are DataSize, and the reserved bytes close the record in their own order.
    EXPECT_EQ(out, B({0x0F, 0x00, 0x42, 0x07, 0x01, 0xF4, 0x12, 0x34, 1, 2, 3, 4}));

    DataHeader read{};
    ASSERT_TRUE(ReadDataHeader(out.data(), out.size(), read));
    EXPECT_EQ(read.Cmd, 15);
    EXPECT_EQ(read.IoMode, 'B');
    EXPECT_EQ(read.Id, 7);
    EXPECT_EQ(read.Wait, 500);
    EXPECT_EQ(read.DataSize, 0x1234);
    EXPECT_EQ(Bytes(read.Reserved, read.Reserved + 4), B({1, 2, 3, 4}));
}

TEST(DataHeader, NoTimeLimitWaitSurvivesTheRoundTrip)
{
    DataHeader header{};
    header.Wait = 0xFFFF;
    header.DataSize = 65535;
    Bytes out(kDataHeaderSize);
    WriteDataHeader(header, out.data());
    DataHeader read{};
    ASSERT_TRUE(ReadDataHeader(out.data(), out.size(), read));
    // A Wait read back as a signed 16-bit number would come out as -1 instead of 65535.
    EXPECT_EQ(read.Wait, 0xFFFF);
    EXPECT_GE(read.Wait, WAIT_NO_LIMIT);
    EXPECT_EQ(read.DataSize, 65535);
}

// The same false -Warray-bounds as for the preamble's short input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
TEST(DataHeader, ShortInputIsRefusedWithoutReadingPastIt)
{
    for (std::size_t length = 0; length < kDataHeaderSize; ++length) {
        Bytes wire(length, 0xAA);
        DataHeader header{};
        EXPECT_FALSE(ReadDataHeader(wire.data(), wire.size(), header)) << length;
    }
}
#pragma GCC diagnostic pop
