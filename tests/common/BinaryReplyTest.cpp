/*
 * Checks how a binary reply is cut into packets and laid out byte by byte. Tests pass a request
 * header and data to SendSplitReply with a PacketLog as the writer, then compare the recorded
 * packets and the returned value with literal bytes and sizes. The expected bytes are written out
 * by hand, so a changed constant or field order fails here even if sender and receiver still agree
 * with each other.
 */
#include "common/BinaryReply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "WireTestBytes.h"

using namespace tervo;

namespace {

DataHeader RequestHeader()
{
    DataHeader header{};
    header.Cmd = CMD_DATA;
    header.Type = TYPE_NONE;
    header.IoMode = IO_NORMAL;
    header.Id = 42;
    header.Wait = WAIT_DEFAULT;
    header.DataSize = 3;  // the request's size; each reply packet carries its own
    // Nonzero so that the test can see the reserved bytes being carried from the request into
    // every reply packet.
    header.Reserved[0] = 0xA5;
    return header;
}

// Records every packet written; optionally fails the write with the given number.
struct PacketLog {
    std::vector<Bytes> packets;
    // Counts from 1, as it is compared with the number of packets after the new one is stored; -1
    // therefore never matches.
    int failOnWrite = -1;

    int operator()(const std::uint8_t* packet, std::size_t length)
    {
        // Stored before the result is chosen, so a failed write is counted too.
        packets.emplace_back(packet, packet + length);
        return static_cast<int>(packets.size()) == failOnWrite ? ERR_CLOSED
                                                               : static_cast<int>(length);
    }
};

Bytes Payload(std::size_t size)
{
    Bytes data(size);
    // 5120 is a multiple of 256, so i * 7 alone would give every full piece the same bytes. The i
    // / 251 term makes them differ: byte 0 is 0 and byte 5120 is 20, which exposes repeated or
    // swapped pieces.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return data;
}

}  // namespace

TEST(BinaryReply, SplitsIntoPiecesOf5120WithAFinalShortPiece)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> pieces;
    };
    // A piece shorter than 5120 marks the end, so a size that is an exact multiple, such as 5120
    // or 10240, needs an empty packet after the full ones.
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {5119, {5119}},
        {5120, {5120, 0}},
        {5121, {5120, 1}},
        {10240, {5120, 5120, 0}},
        {12000, {5120, 5120, 1760}},
    };
    const DataHeader request = RequestHeader();
    for (const Case& c : cases) {
        const Bytes data = Payload(c.size);
        PacketLog log;
        const int result =
            SendSplitReply(MORE_DATA, &request, data.data(), static_cast<int>(data.size()), log);
        ASSERT_EQ(log.packets.size(), c.pieces.size()) << c.size;
        // The value returned is that of the last write alone, not a total: 12000 bytes give 16 +
        // 1760 = 1776.
        EXPECT_EQ(result, static_cast<int>(kPacketHeaderSize + c.pieces.back())) << c.size;

        Bytes joined;
        for (std::size_t i = 0; i < log.packets.size(); ++i) {
            const Bytes& packet = log.packets[i];
            ASSERT_EQ(packet.size(), kPacketHeaderSize + c.pieces[i]) << c.size;
            const std::uint16_t piece = static_cast<std::uint16_t>(c.pieces[i]);
            // Result, wait and size are big-endian: 5120 is sent as 0x14, 0x00. Each packet, the
            // last included, carries the same result code.
            EXPECT_EQ(Bytes(packet.begin(), packet.begin() + kPacketHeaderSize),
                      B({0x5C, 0x02, 0xFD, 0xAD, CMD_DATA, TYPE_NONE, 'B', 42, 0x01, 0xF4,
                         piece >> 8, piece & 0xFF, 0xA5, 0, 0, 0}))
                << c.size << " packet " << i;
            EXPECT_EQ(IsLastReplyPiece(c.pieces[i]), i + 1 == c.pieces.size());
            joined.insert(joined.end(), packet.begin() + kPacketHeaderSize, packet.end());
        }
        EXPECT_EQ(joined, data) << c.size;
    }
}

TEST(BinaryReply, EmptyReplyIsOneSixteenBytePacket)
{
    const DataHeader request = RequestHeader();
    for (const void* data : {static_cast<const void*>(nullptr), static_cast<const void*>("x")}) {
        PacketLog log;
        SendSplitReply(RESULT_OK, &request, data, 0, log);
        ASSERT_EQ(log.packets.size(), 1u);
        EXPECT_EQ(log.packets[0].size(), 16u);
    }
    // A negative size is no data, not a huge one.
    PacketLog log;
    SendSplitReply(RESULT_OK, &request, "abc", -5, log);
    ASSERT_EQ(log.packets.size(), 1u);
    EXPECT_EQ(log.packets[0].size(), 16u);
}

TEST(BinaryReply, WithoutRequestHeaderAShortPacketCarriesTheResult)
{
    PacketLog log;
    const int result = SendSplitReply(ERR_NOT_SUPPORTED, nullptr, "ignored", 7, log);
    ASSERT_EQ(log.packets.size(), 1u);
    // The result is a signed 16-bit value, high byte first, so 0xFFF6 is -10. The data is dropped.
    EXPECT_EQ(log.packets[0], B({0x55, 0x02, 0xFF, 0xF6}));
    EXPECT_EQ(result, 4);
}

TEST(BinaryReply, AFailedWriteEndsTheReply)
{
    const DataHeader request = RequestHeader();
    // Would take four packets if no write failed.
    const Bytes data = Payload(3 * kMaxReplyPiece + 10);
    for (int failing : {1, 2}) {
        PacketLog log;
        log.failOnWrite = failing;
        EXPECT_EQ(
            SendSplitReply(RESULT_OK, &request, data.data(), static_cast<int>(data.size()), log),
            ERR_CLOSED);
        EXPECT_EQ(static_cast<int>(log.packets.size()), failing);
    }
}

TEST(BinaryReply, SwitchToBinaryAnswerGoldenBytes)
{
    DataHeader header{};
    header.Cmd = CMD_CONFIG;
    header.Type = TYPE_BINARY;
    header.IoMode = IO_SERVER_REQUEST;
    const char text[] = "Switched to Binary Mode\r\n";
    PacketLog log;
    // sizeof counts the terminating zero, so 25 characters go out as 26 bytes.
    SendSplitReply(RESULT_OK, &header, text, static_cast<int>(sizeof text), log);
    ASSERT_EQ(log.packets.size(), 1u);
    EXPECT_EQ(log.packets[0],
              Cat({B({0x5C, 0x02, 0x00, 0x00, 17, 66, 'O', 0, 0, 0, 0, 26, 0, 0, 0, 0}),
                   Bytes(text, text + 26)}));
}

TEST(BinaryReply, PacketWritersRefuseTooSmallOutput)
{
    // Room for the header and one data byte: two bytes are refused, one fits exactly.
    Bytes small(kPacketHeaderSize + 1);
    EXPECT_EQ(WriteDataPacket(small.data(), small.size(), 0, RequestHeader(), "ab", 2), -1);
    EXPECT_EQ(WriteDataPacket(small.data(), small.size(), 0, RequestHeader(), "a", 1), 17);
    Bytes tiny(3);
    EXPECT_EQ(WriteShortPacket(tiny.data(), tiny.size(), 0), -1);
}
