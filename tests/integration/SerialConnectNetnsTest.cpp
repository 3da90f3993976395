// A serial controller end to end: the real service connects to "ser:COM7:115200" through a
// pseudo-terminal pair, identifies the controller, sets up its message output, passes commands,
// binary records and messages, and lists the serial ports.

#include <thread>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "support/service/SerialLinkFixture.h"

using namespace ctlsim;
using namespace locallink;

namespace {

constexpr const char* kDevice = kSerialDevice;

using SerialConnectTest = SerialLinkFixture;

TEST_F(SerialConnectTest, ConnectIdentifiesTheControllerAndSetsUpItsMessages)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    // Sync, echo off, identity and serial number, the serial event set-up, the record layout.
    const std::string expected =
        std::string("\r\rEO0\r\r\x12\x16\rMG_BN\r") + "\r\rCW 1\rCFS\r" + "QZ\r";
    EXPECT_EQ(EscapeBytes(ReceivedEndingWith("QZ\r")), EscapeBytes(expected));

    tervo::DeviceInfoFields info;
    ASSERT_TRUE(DeviceInfo(*client, info));
    EXPECT_STREQ(info.Connection, kDevice);
    EXPECT_STREQ(info.Model, "VXR7040");
    EXPECT_STREQ(info.Revision, "VXR7040 Rev 2.1.0");
    EXPECT_EQ(info.Serial, 12345u);
    // A serial line carries message text only.
    EXPECT_TRUE(info.Message);
    EXPECT_FALSE(info.DataRecord);
    EXPECT_FALSE(info.Interrupt);
    EXPECT_FALSE(info.Silent);
}

// A device name that opens but is no serial line (a link to /dev/null) is a port that cannot
// be configured (-302), not a missing one (-300).
TEST_F(SerialConnectTest, NameThatIsNoSerialLineFailsAsUnconfigurable)
{
    REQUIRE_PRIVATE_NETWORK();
    fs::create_symlink("/dev/null", folder / "COM5");
    TextSession person;
    ASSERT_TRUE(person.Connected());
    const std::string answer = person.Ask("CONNECT ser:COM5:9600\r");
    EXPECT_NE(answer.find("Connect to ser:COM5:9600 failed due to"), std::string::npos) << answer;
    EXPECT_NE(answer.find("(-302)"), std::string::npos) << answer;
    EXPECT_TRUE(NoConnectionLeft());
}

TEST_F(SerialConnectTest, CommandsAndMessagesPass)
{
    REQUIRE_PRIVATE_NETWORK();
    auto first = Client(kDevice);
    auto second = Client(kDevice);
    ExpectClientsShareTheDevice(*first, *second);

    line.SendMessage("hello\r\n");
    for (BinaryClient* client : {first.get(), second.get()}) {
        Event event;
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_MESSAGE, event, kEventWaitMs));
        EXPECT_NE(event.Data.find("hello"), std::string::npos) << EscapeBytes(event.Data);
    }
    // A message in the middle of a reply does not mix with it.
    EXPECT_EQ(first->Command("MG 6\r").Data, " 6\r\n:");
}

TEST_F(SerialConnectTest, MessagesBetweenTheBytesOfAReplyAreTakenApart)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    SimBehaviour slow = controller.GetBehaviour();
    slow.ReplyDelayMs = 300;
    slow.SplitReplyBytes = 2;
    slow.SplitGapMs = 50;
    controller.SetBehaviour(slow);
    std::thread talker([this] {
        usleep(350000);
        line.SendMessage("in between\r");
    });
    const Reply reply = client->Command("MG 1234;MG 5678\r", 3000);
    talker.join();
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, " 1234\r\n: 5678\r\n:");
    Event event;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_MESSAGE, event, kEventWaitMs));
    EXPECT_EQ(event.Data, "in between\r");
}

TEST_F(SerialConnectTest, LongRepliesAndBinaryRecordsPass)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    const Reply record =
        ExpectLongRepliesAndBinaryRecords(*client, controller.GetLayout().BodySize());
    ASSERT_FALSE(record.Data.empty());
    EXPECT_EQ(record.Data.back(), ':');
}

TEST_F(SerialConnectTest, ListShowsTheSerialPorts)
{
    REQUIRE_PRIVATE_NETWORK();
    // A second port, listed before COM7, and a name that is no serial port.
    fs::create_symlink(line.PortPath(), folder / "COM3");
    fs::create_symlink(line.PortPath(), folder / "LPT1");

    TextSession person;
    ASSERT_TRUE(person.Connected());
    person.Type("LIST\r");
    const std::string listing = person.ReadUntil("No Ethernet based connection detected\r\n");
    EXPECT_NE(listing.find("01 Serial COM3:115200 ser:COM3:115200\r\n"
                           "02 Serial COM3:19200 ser:COM3:19200\r\n"
                           "03 Serial COM7:115200 ser:COM7:115200\r\n"
                           "04 Serial COM7:19200 ser:COM7:19200\r\n"),
              std::string::npos)
        << EscapeBytes(listing);
    EXPECT_NE(listing.find("No PCI based connection detected\r\n"), std::string::npos)
        << EscapeBytes(listing);
    EXPECT_EQ(listing.find("LPT1"), std::string::npos);
    // The numbers stand for the names: CONNECT takes one.
    person.ReadUntil(kPrompt);
    person.Type("CONNECT 3\r");
    EXPECT_NE(person.ReadUntil(kPrompt).find("Connected to ser:COM7:115200"), std::string::npos);

    // A binary session gets one event per port, at 115200 only, unnumbered for LIST SERIAL.
    auto client = Client();
    const Reply reply =
        client->Request(tervo::CMD_LIST, tervo::TYPE_SERIAL, tervo::IO_SERVER_REQUEST, 0, "");
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, "Search started");
    for (const char* name : {"ser:COM3:115200", "ser:COM7:115200"}) {
        Event event;
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_DEVICE_FOUND, event, kEventWaitMs)) << name;
        tervo::DeviceInfoFields found;
        ASSERT_TRUE(DecodeDevice(event.Data, found));
        EXPECT_STREQ(found.Connection, name);
        EXPECT_EQ(found.ListIndex, tervo::NO_LIST_INDEX);
        EXPECT_EQ(event.Packet.SenderId, 0);
    }
    Event extra;
    EXPECT_FALSE(client->WaitEvent(tervo::EVT_DEVICE_FOUND, extra, 500));
}

}  // namespace
