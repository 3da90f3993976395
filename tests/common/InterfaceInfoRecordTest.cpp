/*
 * Checks the network interface record: a four-byte address value, three texts and a closing byte.
 * HomeNetwork supplies the sample; its encoded form is compared with a literal payload, decoded
 * again, and cut short at each length to see that the decoder refuses it without touching its
 * target.
 */
#include "common/InterfaceInfoRecord.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "WireTestBytes.h"

using namespace tervo;

namespace {

InterfaceInfoFields HomeNetwork()
{
    InterfaceInfoFields nic;
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, "192.168.1.5", &address), 1);
    // s_addr keeps the octets in network byte order, so a little-endian host reads it as
    // 0x0501A8C0. Writing that value big-endian puts 5 first on the wire.
    nic.Address = address.s_addr;
    SetText(nic.AddressText, "192.168.1.5");
    SetText(nic.NetMask, "255.255.255.0");
    SetText(nic.Broadcast, "192.168.1.255");
    return nic;
}

}  // namespace

TEST(InterfaceInfoRecord, GoldenBytesCarryTheAddressLastOctetFirst)
{
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // A big-endian host would write 192 first, so the literal payload below does not apply there.
    GTEST_SKIP() << "the wire form of the address value is defined by little-endian hosts";
#endif
    const Bytes wire = Cat({B({0x84, 5, 1, 168, 192}), T("192.168.1.5"), T("255.255.255.0"),
                            T("192.168.1.255"), B({0x8F})});
    Bytes buffer(kInterfaceInfoBufferSize, 0xEE);
    const int length = EncodeInterfaceInfo(buffer.data(), kInterfaceInfoBufferSize, HomeNetwork());
    ASSERT_EQ(length, static_cast<int>(wire.size()));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), wire);
}

TEST(InterfaceInfoRecord, RoundTripKeepsTheOsAddressValue)
{
    Bytes buffer(kInterfaceInfoBufferSize);
    const int length = EncodeInterfaceInfo(buffer.data(), kInterfaceInfoBufferSize, HomeNetwork());
    ASSERT_GT(length, 0);
    InterfaceInfoFields read;
    ASSERT_TRUE(DecodeInterfaceInfo(buffer.data(), length, read));
    EXPECT_EQ(read.Address, HomeNetwork().Address);
    EXPECT_STREQ(read.AddressText, "192.168.1.5");
    EXPECT_STREQ(read.NetMask, "255.255.255.0");
    EXPECT_STREQ(read.Broadcast, "192.168.1.255");
}

TEST(InterfaceInfoRecord, TooSmallBufferAndTruncatedPayloadsAreRefused)
{
    EXPECT_EQ(EncodeInterfaceInfo(nullptr, kInterfaceInfoBufferSize, HomeNetwork()), -1);
    Bytes full(kInterfaceInfoBufferSize);
    const int length = EncodeInterfaceInfo(full.data(), kInterfaceInfoBufferSize, HomeNetwork());
    ASSERT_GT(length, 0);
    Bytes tight(static_cast<std::size_t>(length));
    // The record is 49 bytes, and the writer of the last text asks for two bytes beyond its field,
    // so a buffer of exactly 49 is one short.
    EXPECT_EQ(EncodeInterfaceInfo(tight.data(), length, HomeNetwork()), -1);

    for (int cut = 0; cut < length; ++cut) {
        const Bytes payload(full.begin(), full.begin() + cut);
        InterfaceInfoFields target;
        SetText(target.NetMask, "kept");
        EXPECT_FALSE(DecodeInterfaceInfo(payload.data(), cut, target)) << cut;
        EXPECT_STREQ(target.NetMask, "kept") << cut;
    }
}

TEST(InterfaceInfoRecord, BroadcastTextOfFullCapacityIsRefused)
{
    // 32 characters and a NUL need 33 bytes. The rest of the record is well formed and closed, so
    // only this text can cause the refusal.
    const Bytes wire = Cat({B({0x84, 5, 1, 168, 192}), T("192.168.1.5"), T("255.255.255.0"),
                            T(std::string(32, '9').c_str()), B({0x8F})});
    InterfaceInfoFields read;
    EXPECT_FALSE(DecodeInterfaceInfo(wire.data(), static_cast<int>(wire.size()), read));
}
