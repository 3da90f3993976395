// The BOOTP server's records without sockets: the reply built from a request, the record of
// a request and its refresh, the idle drop by the watchdog, and the notices each step sends.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "discovery/BootpRequest.h"
#include "discovery/CBootpSrv.h"
#include "helper/TervoHelper.h"

namespace {

// Holds one call of the notice sender by value. The listener and the record come in by reference,
// so their names are copied into strings that stay valid after the callback returns.
struct Notice {
    std::string Listener;
    std::string Connection;
    std::uint8_t ModelId;
    std::uint32_t Serial;
    std::uint32_t Interface;
    bool Withdrawn;
};

// Builds a request of the given size from a known byte pattern, with the op code and client MAC
// laid over it. The size must reach past the MAC field, because the memcpy checks no bounds.
std::vector<std::uint8_t> RequestPacket(int size, const std::uint8_t* mac)
{
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size));
    // The bytes run 1, 8, 15 and so on, wrapping at 256 (byte 37 is 260, stored as 4).
    // Neighbouring bytes differ, so a shifted, lost or overwritten field shows up in the memcmp
    // checks.
    for (int i = 0; i < size; ++i)
        packet[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 1);
    packet[0] = 1;
    std::memcpy(packet.data() + kBootpClientMacOffset, mac, kMacSize);
    return packet;
}

class CBootpSrvRecords : public testing::Test
{
protected:
    void SetUp() override
    {
        // The last two bytes of this MAC carry the serial: 12345 is 0x3039. That is why the tests
        // can name the record by the literal id mac:02:54:56:24:30:39.
        TervoMakeMac(MODEL_VXR7040, 12345, mac_);
        MakeBootpConnectionId(mac_, connectionId_, sizeof connectionId_);
        // The server's sender is replaced by one that only appends to notices_, so a test can see
        // what would have gone out without opening a socket.
        server_.SetNoticeSender([this](const RequesterInfo& listener, const DeviceRecord& request,
                                       std::uint32_t interfaceAddress, bool withdrawn) {
            notices_.push_back({listener.Name, request.Connection, request.ModelId, request.Serial,
                                interfaceAddress, withdrawn});
        });
    }

    CBootpSrv server_;
    std::uint8_t mac_[kMacSize] = {};
    char connectionId_[kBootpConnectionIdSize] = {};
    std::vector<Notice> notices_;
};

TEST(BootpRequest, ConnectionIdIsTheMacStringInUpperCase)
{
    const std::uint8_t mac[kMacSize] = {0x02, 0x54, 0x56, 0xab, 0x0c, 0xff};
    char id[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac, id, sizeof id);
    EXPECT_STREQ(id, "mac:02:54:56:AB:0C:FF");
    // The check looks at the first three bytes: 02:54:56 passes, while 02:54:57 below fails
    // although only its third byte differs.
    EXPECT_TRUE(HasBootpOui(mac));
    const std::uint8_t other[kMacSize] = {0x02, 0x54, 0x57, 0, 0, 1};
    EXPECT_FALSE(HasBootpOui(other));
}

TEST(BootpRequest, ReplyChangesOnlyOpYourAddressAndTheOptions)
{
    const std::uint8_t mac[kMacSize] = {0x02, 0x54, 0x56, 0x24, 0x30, 0x39};
    const std::vector<std::uint8_t> request = RequestPacket(300, mac);
    BootpRequest stored;
    stored.SetPacket(request.data(), static_cast<int>(request.size()));
    const std::uint32_t address = 0x3C0012C6;  // 198.18.0.60 in network order
    MakeBootpReply(stored.Packet, address);

    EXPECT_EQ(stored.Size, 300u);
    EXPECT_EQ(stored.Packet[0], kBootpOpReply);
    // The comparison starts at byte 1, behind the op code, so its length is the offset less one.
    // It ends just before the address field.
    EXPECT_EQ(0, std::memcmp(stored.Packet + 1, request.data() + 1, kBootpYourAddressOffset - 1));
    std::uint32_t yiaddr = 0;
    std::memcpy(&yiaddr, stored.Packet + kBootpYourAddressOffset, sizeof yiaddr);
    EXPECT_EQ(yiaddr, address);
    // Byte 20 is the first one behind the four-byte address. From there up to the options the
    // request must come back unchanged.
    EXPECT_EQ(0, std::memcmp(stored.Packet + 20, request.data() + 20, kBootpOptionsOffset - 20));
    // The options are cleared to the end of the whole packet, not just to the end of the 300 bytes
    // received.
    for (int i = kBootpOptionsOffset; i < kBootpPacketSize; ++i)
        ASSERT_EQ(stored.Packet[i], 0) << i;
}

TEST(BootpRequest, AnOversizedRequestIsKeptCutToThePacket)
{
    const std::uint8_t mac[kMacSize] = {0x02, 0x54, 0x56, 0x24, 0x30, 0x39};
    const std::vector<std::uint8_t> request = RequestPacket(548, mac);
    BootpRequest stored;
    // The size claims more than the record can hold. SetPacket has to cut both the copy and the
    // stored size, or it would write past Packet.
    stored.SetPacket(request.data(), 548);
    EXPECT_EQ(stored.Size, static_cast<std::uint32_t>(kBootpPacketSize));
    EXPECT_EQ(0, std::memcmp(stored.Packet, request.data(), kBootpPacketSize));
}

TEST_F(CBootpSrvRecords, ASecondRequestOfTheSameMacRefreshesTheRecord)
{
    const std::vector<std::uint8_t> first = RequestPacket(300, mac_);
    ASSERT_EQ(server_.UpdateRequest(mac_, first.data(), 300, 0x0100A8C0, connectionId_),
              tervo::RESULT_OK);
    // Ten ticks age the record without reaching the fifteenth, which would drop it. The zero
    // IdleTicks expected later can therefore only come from the second request.
    for (int tick = 0; tick < 10; ++tick)
        server_.OnWatchdogTick();
    std::vector<std::uint8_t> second = RequestPacket(320, mac_);
    // The pattern gives 29 (0x1D) at this offset, so 0x77 in the copy proves that the packet was
    // replaced by the second one.
    second[4] = 0x77;
    ASSERT_EQ(server_.UpdateRequest(mac_, second.data(), 320, 0x0200A8C0, connectionId_),
              tervo::RESULT_OK);

    // The record is keyed by the MAC: another size, content and interface update the one record
    // instead of adding a second.
    EXPECT_EQ(server_.RequestCount(), 1);
    BootpRequest copy;
    ASSERT_TRUE(server_.CopyRequest("mac:02:54:56:24:30:39", copy));
    EXPECT_EQ(copy.Size, 320u);
    EXPECT_EQ(copy.Packet[4], 0x77);
    EXPECT_EQ(copy.IdleTicks, 0u);
    EXPECT_EQ(copy.Interface, 0x0200A8C0u);
    EXPECT_FALSE(server_.CopyRequest("mac:02:54:56:24:30:3a", copy));  // ids compare exactly
    // A negative size is refused with an error code before it can be used as a copy length.
    EXPECT_EQ(server_.UpdateRequest(mac_, first.data(), -1, 0, connectionId_),
              tervo::ERR_INVALID_ARGUMENT);
}

TEST_F(CBootpSrvRecords, ARequestIsRecordedOnlyWhenLongEnoughAndFromAController)
{
    const std::uint8_t foreign[kMacSize] = {0x02, 0x54, 0x57, 0x24, 0x30, 0x39};
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Packet;
        int Size;
        // Serves both as the flag for whether a record is expected and as the size that record
        // must have.
        std::uint32_t Kept;  // 0: not recorded
    };
    constexpr int kShortest = kBootpMinRequestSize;
    const Case cases[] = {
        {"too short for a BOOTP header", RequestPacket(kShortest - 1, mac_), kShortest - 1, 0},
        {"another vendor", RequestPacket(300, foreign), 300, 0},
        {"the shortest request", RequestPacket(kShortest, mac_), kShortest, kShortest},
        // The server thread reads at most a packet's worth of a longer datagram.
        {"longer than the packet", RequestPacket(kBootpPacketSize, mac_), 548, kBootpPacketSize},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.Name);
        std::vector<std::uint8_t> packet = item.Packet;
        // HandleRequest is always given a buffer of full packet length, with short requests padded
        // by zeros. Only the size argument tells how much was received, and for the 548 case it
        // exceeds the buffer, so the size must be capped before copying.
        packet.resize(kBootpPacketSize);
        // Unlike UpdateRequest, this call gets no MAC or connection id; the server has to take
        // them from the packet itself.
        server_.HandleRequest(packet.data(), item.Size, 0x0100A8C0);
        BootpRequest copy;
        EXPECT_EQ(server_.CopyRequest(connectionId_, copy), item.Kept != 0);
        if (item.Kept != 0) {
            EXPECT_EQ(copy.Size, item.Kept);
            EXPECT_EQ(0, std::memcmp(copy.Packet, item.Packet.data(), item.Kept));
            EXPECT_EQ(copy.Interface, 0x0100A8C0u);
        }
        // The lookup above asks for the id of mac_, so it would miss a record made for the foreign
        // MAC. The count is what shows that nothing at all was stored.
        EXPECT_EQ(server_.RequestCount(), item.Kept != 0 ? 1 : 0);
        // Empties the server for the next case, whose count is expected to start from zero. After
        // a refused case there is nothing to remove.
        server_.RemoveRequestByMac(mac_);
    }
}

TEST_F(CBootpSrvRecords, TheWatchdogDropsAnIdleRequestOnItsFifteenthTick)
{
    const std::vector<std::uint8_t> packet = RequestPacket(300, mac_);
    ASSERT_EQ(server_.UpdateRequest(mac_, packet.data(), 300, 0x0100A8C0, connectionId_),
              tervo::RESULT_OK);
    // Runs one tick fewer than the limit, so the record must still stand; the single tick after
    // the loop is the one that drops it.
    for (std::uint32_t tick = 1; tick < BOOTP_IDLE_TICKS; ++tick)
        server_.OnWatchdogTick();
    EXPECT_EQ(server_.RequestCount(), 1);
    server_.OnWatchdogTick();
    EXPECT_EQ(server_.RequestCount(), 0);
    EXPECT_TRUE(notices_.empty());  // nobody listens
}

// No request is recorded in this test, yet the bad addresses give ERR_INVALID_ARGUMENT and not
// ERR_NO_DATA. The address is thus judged before the record is looked up, and callers can tell the
// two causes apart.
TEST_F(CBootpSrvRecords, AssigningWithoutARequestOrToABadAddressIsRefused)
{
    EXPECT_EQ(server_.ReplyRequestViaConnId("mac:02:54:56:24:30:39", "198.18.0.60"),
              tervo::ERR_NO_DATA);
    EXPECT_EQ(server_.ReplyRequestViaConnId("mac:02:54:56:24:30:39", "198.18.0"),
              tervo::ERR_INVALID_ARGUMENT);
    EXPECT_EQ(server_.ReplyRequestViaConnId("mac:02:54:56:24:30:39", nullptr),
              tervo::ERR_INVALID_ARGUMENT);
}

}  // namespace
