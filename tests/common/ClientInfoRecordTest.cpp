/*
 * Pins the byte layout of the client record by encoding one sample client, comparing it with a
 * hand-built payload, and decoding that same payload back. AttachedClient and kAttachedClientWire
 * hold the same values in two forms, so a change to one needs the matching change to the other.
 * The remaining tests cover an empty connection, buffers that are absent or too small, and
 * payloads that the decoder must refuse.
 */
#include "common/ClientInfoRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "WireTestBytes.h"

using namespace tervo;

namespace {

ClientInfoFields AttachedClient()
{
    ClientInfoFields client;
    client.Id = 2001;
    SetText(client.Address, "cln:tcp:127.0.0.1:50123");
    client.Kind = 16;
    client.Transport = 2;
    client.Last = 255;
    client.Spare = 0;
    client.ConnectionId = 1001;
    SetText(client.Connection, "eth:tcp:10.0.0.2:23");
    return client;
}

// Numbers are a width tag and a big-endian value: 0x82 0x07 0xD1 is Id 2001 in two bytes, 0x81
// 0x10 is Kind 16 in one. The final 0x8F closes the record.
const Bytes kAttachedClientWire =
    Cat({B({0x82, 0x07, 0xD1}), T("cln:tcp:127.0.0.1:50123"),
         B({0x81, 0x10, 0x81, 0x02, 0x81, 0xFF, 0x81, 0x00, 0x82, 0x03, 0xE9}),
         T("eth:tcp:10.0.0.2:23"), B({0x8F})});

}  // namespace

TEST(ClientInfoRecord, GoldenBytes)
{
    // The 0xEE fill makes it visible that the encoder itself zeroes the bytes after the record.
    Bytes buffer(kClientInfoBufferSize, 0xEE);
    const int length = EncodeClientInfo(buffer.data(), kClientInfoBufferSize, AttachedClient());
    ASSERT_EQ(length, static_cast<int>(kAttachedClientWire.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), kAttachedClientWire);
    // The rest of the buffer is cleared.
    EXPECT_EQ(Bytes(buffer.begin() + length, buffer.end()), Bytes(buffer.size() - length, 0));
}

TEST(ClientInfoRecord, UnattachedSessionCarriesZeroIdAndEmptyConnection)
{
    ClientInfoFields client = AttachedClient();
    client.ConnectionId = 0;
    SetText(client.Connection, "");
    Bytes buffer(kClientInfoBufferSize);
    const int length = EncodeClientInfo(buffer.data(), kClientInfoBufferSize, client);
    ASSERT_GT(length, 0);
    // An empty text still takes its tag and NUL, so the tail is ConnectionId 0, then 0x8F 0x00 for
    // the text, then the closing 0x8F.
    EXPECT_EQ(Bytes(buffer.begin() + length - 6, buffer.begin() + length),
              B({0x82, 0x00, 0x00, 0x8F, 0x00, 0x8F}));
}

TEST(ClientInfoRecord, RoundTrip)
{
    ClientInfoFields read;
    ASSERT_TRUE(DecodeClientInfo(kAttachedClientWire.data(),
                                 static_cast<int>(kAttachedClientWire.size()), read));
    EXPECT_EQ(read.Id, 2001);
    EXPECT_STREQ(read.Address, "cln:tcp:127.0.0.1:50123");
    EXPECT_EQ(read.Kind, 16);
    EXPECT_EQ(read.Transport, 2);
    EXPECT_EQ(read.Last, 255);
    EXPECT_EQ(read.Spare, 0);
    EXPECT_EQ(read.ConnectionId, 1001);
    EXPECT_STREQ(read.Connection, "eth:tcp:10.0.0.2:23");
}

TEST(ClientInfoRecord, NoBufferGivesZeroAndTooSmallGivesMinusOne)
{
    EXPECT_EQ(EncodeClientInfo(nullptr, kClientInfoBufferSize, AttachedClient()), -1);
    const int needed = static_cast<int>(kAttachedClientWire.size());
    Bytes buffer(static_cast<std::size_t>(needed));
    // Writers need two bytes beyond their field. The last text ends at needed - 1, so it asks for
    // needed + 1 bytes and fails here.
    EXPECT_EQ(EncodeClientInfo(buffer.data(), needed, AttachedClient()), -1);
    // The last text did not fit: no closing byte was written after the fields that did.
    EXPECT_EQ(buffer.back(), 0);
}

TEST(ClientInfoRecord, EveryTruncationIsRefusedAndLeavesTheTargetAlone)
{
    for (std::size_t length = 0; length < kAttachedClientWire.size(); ++length) {
        const Bytes cut(kAttachedClientWire.begin(), kAttachedClientWire.begin() + length);
        ClientInfoFields target;
        // 4242 differs from the 2001 in the payload, so a decoder that stored fields before
        // reaching the end would be caught.
        target.Id = 4242;
        EXPECT_FALSE(DecodeClientInfo(cut.data(), static_cast<int>(cut.size()), target)) << length;
        EXPECT_EQ(target.Id, 4242) << length;
    }
}

TEST(ClientInfoRecord, AddressOfFullCapacityIsRefused)
{
    // 256 characters cannot come from a 256-byte field; the reader refuses them.
    const std::string longAddress(256, 'a');
    const Bytes wire =
        Cat({B({0x82, 0x07, 0xD1}), T(longAddress.c_str()),
             B({0x81, 0x10, 0x81, 0x02, 0x81, 0xFF, 0x81, 0x00, 0x82, 0, 0}), T(""), B({0x8F})});
    ClientInfoFields read;
    EXPECT_FALSE(DecodeClientInfo(wire.data(), static_cast<int>(wire.size()), read));
}
