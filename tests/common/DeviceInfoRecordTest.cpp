/*
 * Checks the device record against hand-built payloads, using one numbered sample device and one
 * left mostly at its defaults. NoticedDevice and NoticedDeviceWire describe the same values and
 * must change together; Encode wraps the encoder so that tests can compare whole byte vectors. The
 * later tests shrink the buffer or damage the payload and expect the record to fail as a whole: -1
 * from the encoder, false from the decoder.
 */
#include "common/DeviceInfoRecord.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/EventPacket.h"
#include "WireTestBytes.h"

using namespace tervo;

namespace {

std::uint32_t OsAddress(const char* dotted)
{
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &address), 1);
    return address.s_addr;
}

// The OS's address value written big-endian: on a little-endian host the octets come out
// last one first.
Bytes OsAddressOnWire(std::initializer_list<int> octets)
{
    Bytes wire = B(octets);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::reverse(wire.begin(), wire.end());
#endif
    return wire;
}

// A device as a BOOTP notice describes it: numbered, with the interface that heard it.
DeviceInfoFields NoticedDevice()
{
    DeviceInfoFields device;
    device.ListIndex = 3;
    device.Id = 1001;
    SetText(device.Connection, "eth:tcp:192.168.1.5:23");
    device.ModelId = 37;
    SetText(device.Model, "TV-37");
    SetText(device.Revision, "TV-37 Rev 1.0");
    device.Serial = 0x00012345;
    device.InterfaceAddress = OsAddress("192.168.1.5");
    device.Silent = true;
    device.DataRecord = false;
    device.Interrupt = true;
    device.Message = true;
    device.CommandHandle = 'A';
    device.EventHandle = 'B';
    return device;
}

Bytes NoticedDeviceWire()
{
    // The second 0x84 stands alone because its four value bytes come from OsAddressOnWire. The 64
    // is the marker, which NoticedDevice leaves at its default.
    return Cat({B({0x82, 0x00, 0x03, 0x82, 0x03, 0xE9}), T("eth:tcp:192.168.1.5:23"), B({0x81, 37}),
                T("TV-37"), T("TV-37 Rev 1.0"), B({0x84, 0x00, 0x01, 0x23, 0x45}), B({0x84}),
                OsAddressOnWire({192, 168, 1, 5}),
                B({0x81, 64, 0x81, 1, 0x81, 0, 0x81, 1, 0x81, 1, 0x81, 'A', 0x81, 'B', 0x8F})});
}

// Returns the record cut to its encoded length, or an empty vector when the encoder fails. The
// 0xEE fill keeps bytes that the encoder skipped from passing as zeros.
Bytes Encode(const DeviceInfoFields& device, int size = kDeviceInfoEventBufferSize)
{
    Bytes buffer(static_cast<std::size_t>(size), 0xEE);
    const int length = EncodeDeviceInfo(buffer.data(), size, device);
    if (length < 0) return Bytes();
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace

TEST(DeviceInfoRecord, GoldenBytes)
{
    EXPECT_EQ(Encode(NoticedDevice()), NoticedDeviceWire());
}

TEST(DeviceInfoRecord, ListEntryWithoutSerialOrInterface)
{
    DeviceInfoFields device;  // as a fresh summary: no index, no serial, default options
    SetText(device.Connection, "ser:COM3:19200");
    // Defaults on the wire: list index and serial are all 0xFF bytes, id and interface address are
    // zero, and of the four flags after the marker only Silent is off.
    const Bytes wire =
        Cat({B({0x82, 0xFF, 0xFF, 0x82, 0x00, 0x00}), T("ser:COM3:19200"), B({0x81, 0}), T(""),
             T(""), B({0x84, 0xFF, 0xFF, 0xFF, 0xFF}), B({0x84, 0, 0, 0, 0}),
             B({0x81, 64, 0x81, 0, 0x81, 1, 0x81, 1, 0x81, 1, 0x81, 0, 0x81, 0}), B({0x8F})});
    EXPECT_EQ(Encode(device), wire);
}

TEST(DeviceInfoRecord, RoundTrip)
{
    const Bytes wire = NoticedDeviceWire();
    DeviceInfoFields read;
    ASSERT_TRUE(DecodeDeviceInfo(wire.data(), static_cast<int>(wire.size()), read));
    const DeviceInfoFields want = NoticedDevice();
    EXPECT_EQ(read.ListIndex, want.ListIndex);
    EXPECT_EQ(read.Id, want.Id);
    EXPECT_STREQ(read.Connection, want.Connection);
    EXPECT_EQ(read.ModelId, want.ModelId);
    EXPECT_STREQ(read.Model, want.Model);
    EXPECT_STREQ(read.Revision, want.Revision);
    EXPECT_EQ(read.Serial, want.Serial);
    EXPECT_EQ(read.InterfaceAddress, want.InterfaceAddress);
    EXPECT_EQ(read.Marker, DEVICE_INFO_MARKER);
    EXPECT_EQ(read.Silent, want.Silent);
    EXPECT_EQ(read.DataRecord, want.DataRecord);
    EXPECT_EQ(read.Interrupt, want.Interrupt);
    EXPECT_EQ(read.Message, want.Message);
    EXPECT_EQ(read.CommandHandle, want.CommandHandle);
    EXPECT_EQ(read.EventHandle, want.EventHandle);
}

TEST(DeviceInfoRecord, FullWidthTextsFitTheEventBuffer)
{
    DeviceInfoFields device;
    // With tag and NUL these texts take 257, 33 and 81 bytes; the other fields and the closing
    // byte add 33, which makes a record of 404 bytes.
    SetText(device.Connection, std::string(255, 'c').c_str());
    SetText(device.Model, std::string(31, 'm').c_str());
    SetText(device.Revision, std::string(79, 'r').c_str());
    const Bytes wire = Encode(device);
    ASSERT_FALSE(wire.empty());
    EXPECT_LE(wire.size(), kMaxEventData);
    DeviceInfoFields read;
    ASSERT_TRUE(DecodeDeviceInfo(wire.data(), static_cast<int>(wire.size()), read));
    EXPECT_EQ(std::string(read.Connection), std::string(255, 'c'));
    EXPECT_EQ(std::string(read.Revision), std::string(79, 'r'));
}

TEST(DeviceInfoRecord, BufferTooSmallForAllFieldsGivesMinusOneAndNoClosingByte)
{
    const int length = static_cast<int>(NoticedDeviceWire().size());
    EXPECT_EQ(EncodeDeviceInfo(nullptr, 450, NoticedDevice()), -1);
    Bytes none(1);
    EXPECT_EQ(EncodeDeviceInfo(none.data(), 0, NoticedDevice()), -1);
    // The sizes stop at different fields: 4 is too small for the list index, which needs 3 bytes
    // and two spare; 5 and 7 stop at the id, 8 at the connection text, 40 at the model name. At
    // length itself, the last byte field has just one spare byte.
    for (int size : {1, 4, 5, 7, 8, 40, length - 1, length}) {
        Bytes buffer(static_cast<std::size_t>(size), 0xEE);
        EXPECT_EQ(EncodeDeviceInfo(buffer.data(), size, NoticedDevice()), -1) << size;
        EXPECT_NE(buffer.back(), 0x8F) << size;
    }
    // The writers keep a spare byte: one more than the record's length is enough.
    Bytes buffer(static_cast<std::size_t>(length) + 1);
    EXPECT_EQ(EncodeDeviceInfo(buffer.data(), length + 1, NoticedDevice()), length);
}

TEST(DeviceInfoRecord, EveryTruncationIsRefusedAndLeavesTheTargetAlone)
{
    // Includes the payload that ends right after the last byte field, without its closing byte.
    const Bytes wire = NoticedDeviceWire();
    for (std::size_t length = 0; length < wire.size(); ++length) {
        const Bytes cut(wire.begin(), wire.begin() + length);
        DeviceInfoFields target;
        // 99 differs from the 37 in the payload, so a partly stored record would show.
        target.ModelId = 99;
        EXPECT_FALSE(DecodeDeviceInfo(cut.data(), static_cast<int>(cut.size()), target)) << length;
        EXPECT_EQ(target.ModelId, 99) << length;
    }
}

TEST(DeviceInfoRecord, ModelNameOfFullCapacityFailsTheWholeRecord)
{
    // The 32-character model name needs 33 bytes with its NUL. Everything around it is well
    // formed, so only the name can cause the refusal.
    const Bytes wire =
        Cat({B({0x82, 0x00, 0x03, 0x82, 0x03, 0xE9}), T("eth:tcp:192.168.1.5:23"), B({0x81, 37}),
             T(std::string(32, 'm').c_str()), T("rev"), B({0x84, 0, 0, 0, 1, 0x84, 0, 0, 0, 0}),
             B({0x81, 64, 0x81, 0, 0x81, 1, 0x81, 1, 0x81, 1, 0x81, 0, 0x81, 0}), B({0x8F})});
    DeviceInfoFields target;
    SetText(target.Model, "previous");
    EXPECT_FALSE(DecodeDeviceInfo(wire.data(), static_cast<int>(wire.size()), target));
    EXPECT_STREQ(target.Model, "previous");
}

TEST(DeviceInfoRecord, AFieldWithTheWrongTagFailsTheRecord)
{
    const Bytes good = NoticedDeviceWire();
    // Every tag position of the record, found by walking its fields.
    std::vector<std::size_t> tags;
    // The bound stops before the closing 0x8F, which would otherwise be taken for the tag of a
    // text.
    for (std::size_t at = 0; at + 1 < good.size();) {
        tags.push_back(at);
        switch (good[at]) {
        case 0x81:
            at += 2;
            break;
        case 0x82:
            at += 3;
            break;
        case 0x84:
            at += 5;
            break;
        default:
            // A text spans its tag, its characters and a NUL, hence strlen plus 2: TV-37 advances
            // by 7.
            at += std::strlen(reinterpret_cast<const char*>(&good[at + 1])) + 2;
            break;
        }
    }
    ASSERT_EQ(tags.size(), 15u);
    for (std::size_t at : tags) {
        Bytes bad = good;
        // The replacement is itself a valid tag, so the decoder must insist on the one expected at
        // that place, not merely on a known one.
        bad[at] = bad[at] == 0x81 ? 0x82 : 0x81;
        DeviceInfoFields target;
        EXPECT_FALSE(DecodeDeviceInfo(bad.data(), static_cast<int>(bad.size()), target)) << at;
    }
}
