// The records the suite decodes from the service's tagged payloads. A failed decode must leave
// the target as it was: the browser keeps showing the last good entry.

#include <gtest/gtest.h>

#include <vector>

#include "common/ClientInfoRecord.h"
#include "common/DeviceInfoRecord.h"
#include "common/InterfaceInfoRecord.h"
#include "client/records/ConnectionInfo.h"
#include "client/records/DeviceInfo.h"
#include "client/records/InterfaceInfo.h"

namespace {

// Encoded into a plain byte buffer, then copied: with the encoder inlined into a QByteArray's
// data, gcc 12 takes the array's 24-byte header for the whole object and reports every write
// as an overflow (a false -Wstringop-overflow).
QByteArray Encoded(const tervo::DeviceInfoFields& fields)
{
    // The buffer takes the largest reply the encoder can be asked for; the length it returns then
    // decides how much is copied out.
    std::vector<std::uint8_t> buffer(tervo::kDeviceInfoReplyBufferSize);
    const int length =
        tervo::EncodeDeviceInfo(buffer.data(), static_cast<int>(buffer.size()), fields);
    // A negative length means the encoder refused the fields and gives an empty array, which
    // Decode must reject, so a bad sample shows up as a failed ASSERT_TRUE in the field test.
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), length < 0 ? 0 : length);
}

// Flag, silent and interrupts are not set here, so the 64, false and true expected after decoding
// come from what the encoder writes when a caller leaves them alone.
tervo::DeviceInfoFields SampleDevice()
{
    tervo::DeviceInfoFields fields;
    fields.ListIndex = 3;
    fields.Id = 1002;
    tervo::SetText(fields.Connection, "eth:tcp:10.0.0.7:23 -droff");
    fields.ModelId = 0x41;
    // 0xE9 is e-acute as one Latin-1 byte. The decoded QString is compared with the UTF-8 pair C3
    // A9, so decoding the text as UTF-8 would fail the test.
    tervo::SetText(fields.Model, "Model \xe9");
    tervo::SetText(fields.Revision, "Rev 1.2");
    fields.Serial = 123456;
    fields.InterfaceAddress = 0x0100007F;
    fields.DataRecord = false;
    return fields;
}

TEST(DeviceInfo, DecodesEveryFieldWithLatin1Texts)
{
    DeviceInfo info;
    ASSERT_TRUE(info.Decode(Encoded(SampleDevice())));
    EXPECT_EQ(info.index, 3);
    EXPECT_EQ(info.connectionId, 1002);
    EXPECT_EQ(info.connection, QStringLiteral("eth:tcp:10.0.0.7:23 -droff"));
    EXPECT_EQ(info.modelId, 0x41);
    EXPECT_EQ(info.modelName, QString::fromUtf8("Model \xc3\xa9"));
    EXPECT_EQ(info.identityReply, QStringLiteral("Rev 1.2"));
    EXPECT_EQ(info.serialNumber, 123456u);
    EXPECT_EQ(info.interfaceAddress, 0x0100007Fu);
    EXPECT_EQ(info.flag, 64);
    EXPECT_FALSE(info.silent);
    EXPECT_FALSE(info.dataRecords);
    EXPECT_TRUE(info.interrupts);
    EXPECT_TRUE(info.HasModelId());
    // The sample carries no value for this member, so a successful decode has to leave it empty.
    EXPECT_TRUE(info.address.isEmpty());
}

TEST(DeviceInfo, FailedDecodeLeavesTheRecordUnchanged)
{
    const QByteArray good = Encoded(SampleDevice());
    QByteArray longModel = good;
    const QByteArray model("Model \xe9");
    // The encoded bytes are edited directly: 7 bytes of model text become 32, the payload grows by
    // 25, and the fields behind the model are still present. The length of the text is thus what
    // Decode has to object to.
    longModel.replace(model, QByteArray(32, 'M'));  // one character over the field's capacity
    // QByteArrayLiteral in the last case keeps the zero byte, giving two bytes; a QByteArray built
    // from the plain C string would end before it.
    const QByteArray cases[] = {
        good.left(good.size() - 1),  // no closing byte after the last field
        good.left(good.size() - 3),  // the last byte field missing
        longModel,
        QByteArray(),
        QByteArrayLiteral("\x82\x00"),
    };
    for (const QByteArray& payload : cases) {
        // A fresh record for each payload, so a change made by one failed decode can't hide or
        // cause a failure in the next case.
        DeviceInfo info;
        info.modelName = QStringLiteral("before");
        info.address = QStringLiteral("kept");
        EXPECT_FALSE(info.Decode(payload)) << payload.toHex().constData();
        EXPECT_EQ(info.modelName, QStringLiteral("before"));
        // The first three payloads still hold index 3 ahead of the damage. A decoder that stored
        // fields while reading would leave 3 here instead of the initial kNoIndex.
        EXPECT_EQ(info.index, DeviceInfo::kNoIndex);
    }
}

TEST(ConnectionInfo, DecodesTheClientRecord)
{
    tervo::ClientInfoFields fields;
    fields.Id = 2042;
    tervo::SetText(fields.Address, "cln:tcp:127.0.0.1:40000");
    fields.Kind = 16;
    fields.Transport = 2;
    fields.ConnectionId = 1001;
    tervo::SetText(fields.Connection, "eth:tcp:127.0.0.2:23");
    QByteArray buffer(tervo::kClientInfoBufferSize, '\0');
    // Cutting to the encoded length drops the unused zeros, so the last byte of the buffer is the
    // last byte of the record. The shortened payload below depends on that.
    buffer.truncate(tervo::EncodeClientInfo(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                            buffer.size(), fields));

    ConnectionInfo info;
    ASSERT_TRUE(info.Decode(buffer));
    EXPECT_EQ(info.id, 2042);
    EXPECT_EQ(info.address, QStringLiteral("cln:tcp:127.0.0.1:40000"));
    EXPECT_EQ(info.requesterKind, 16);
    EXPECT_EQ(info.transport, 2);
    // Not set in the fields above: 255 is what the encoder writes for it by default.
    EXPECT_EQ(info.lastByte, 255);
    EXPECT_EQ(info.connectionId, 1001);
    EXPECT_EQ(info.connection, QStringLiteral("eth:tcp:127.0.0.2:23"));

    ConnectionInfo unchanged;
    // One byte short is enough to fail, and the id must keep its initial 0 although the payload
    // still carries 2042.
    EXPECT_FALSE(unchanged.Decode(buffer.left(buffer.size() - 1)));
    EXPECT_EQ(unchanged.id, 0);
}

TEST(InterfaceInfo, DecodesAndStopsAtAMissingText)
{
    tervo::InterfaceInfoFields fields;
    fields.Address = 0x0501A8C0;
    tervo::SetText(fields.AddressText, "192.168.1.5");
    tervo::SetText(fields.NetMask, "255.255.255.0");
    tervo::SetText(fields.Broadcast, "192.168.1.255");
    QByteArray buffer(tervo::kInterfaceInfoBufferSize, '\0');
    buffer.truncate(tervo::EncodeInterfaceInfo(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                               buffer.size(), fields));

    InterfaceInfo info;
    ASSERT_TRUE(info.Decode(buffer));
    EXPECT_EQ(info.key, 0x0501A8C0u);
    EXPECT_EQ(info.address, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(info.netmask, QStringLiteral("255.255.255.0"));
    EXPECT_EQ(info.broadcast, QStringLiteral("192.168.1.255"));

    InterfaceInfo unchanged;
    // The search finds the broadcast text and not the address, which ends in ".5". Stepping back
    // one byte also cuts the byte in front of the text, so the payload ends after the net mask.
    const int broadcastStart = buffer.indexOf("192.168.1.255") - 1;
    EXPECT_FALSE(unchanged.Decode(buffer.left(broadcastStart)));
    // The address text is complete in the cut payload, so an empty member shows that nothing was
    // stored before the whole record had been read.
    EXPECT_TRUE(unchanged.address.isEmpty());
}

}  // namespace
