// A PCI card end to end: the simulator's card serves "HXPCI0" in the device-name folder, and
// the real service connects to "pci:HXPCI0", learns the model from the card, sets up its
// output, passes commands, and fans interrupts, data records and messages out to its clients.

#include <gtest/gtest.h>

#include "common/EventPacket.h"
#include "common/ResultCodes.h"
#include "helper/TervoHelper.h"
#include "support/service/LocalLinkFixture.h"
#include "sim/Controller.h"
#include "sim/PciFrontEnd.h"

using namespace ctlsim;
using namespace locallink;

namespace {

constexpr const char* kDevice = "pci:HXPCI0";
constexpr std::uint32_t kCardSerial = 777;
// The PCI family code: LIST of this type lists the PCI cards only.
constexpr std::uint8_t kListPciType = 0x30;

ControllerIdentity CardIdentity(const char* model)
{
    ControllerIdentity identity = ControllerIdentity::Default();
    ControllerIdentity::FromModelName(model, kCardSerial, identity);
    return identity;
}

class PciConnectTest : public LocalLinkFixture
{
protected:
    void SetUp() override
    {
        LocalLinkFixture::SetUp();
        if (folder.empty()) return;
        Use("VXR1840");
        StartService();
    }
    void TearDown() override
    {
        LocalLinkFixture::TearDown();
        if (card) card->Stop();
    }

    // The card in the slot: a controller of that model behind HXPCI0.
    void Use(const char* model)
    {
        if (card) card->Stop();
        card.reset();
        controller = std::make_unique<Controller>(CardIdentity(model));
        card = std::make_unique<PciFrontEnd>(*controller, (folder / "HXPCI0").string());
        std::string error;
        ASSERT_TRUE(card->Start(error)) << error;
    }

    std::string ReceivedEndingWith(const std::string& tail)
    {
        controller->Received().WaitForBytes(tail, kAnswerWaitMs);
        return controller->Received().Bytes();
    }

    std::unique_ptr<Controller> controller;
    std::unique_ptr<PciFrontEnd> card;
};

TEST_F(PciConnectTest, ConnectLearnsTheModelFromTheCardAndSetsUpItsOutput)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    // Model 37 needs "DU 1" before it sends data records.
    const std::string expected =
        std::string("\r\rEO0\r\r\x12\x16\rMG_BN\r") + "CW 1\rDU 1\rCW,,0\rCW,,1\r" + "QZ\r";
    EXPECT_EQ(EscapeBytes(ReceivedEndingWith("QZ\r")), EscapeBytes(expected));

    tervo::DeviceInfoFields info;
    ASSERT_TRUE(DeviceInfo(*client, info));
    EXPECT_STREQ(info.Connection, kDevice);
    EXPECT_EQ(info.ModelId, MODEL_VXR1840);
    EXPECT_STREQ(info.Model, "VXR1840");
    EXPECT_STREQ(info.Revision, "VXR1840 Rev 2.1.0");
    EXPECT_EQ(info.Serial, kCardSerial);
    EXPECT_TRUE(info.Message);
    EXPECT_TRUE(info.DataRecord);
    EXPECT_TRUE(info.Interrupt);

    // A second program cannot take the card from under the connection.
    auto other = Client();
    EXPECT_EQ(other->Connect(kDevice).Error, 0);
    EXPECT_EQ(other->Command("MG 3\r").Data, " 3\r\n:");
}

TEST_F(PciConnectTest, OtherModelsNeedNoDu1)
{
    REQUIRE_PRIVATE_NETWORK();
    StopService();
    Use("VXR1800");
    StartService();
    auto client = Client(kDevice);
    const std::string expected =
        std::string("\r\rEO0\r\r\x12\x16\rMG_BN\r") + "CW 1\rCW,,0\rCW,,1\r" + "QZ\r";
    EXPECT_EQ(EscapeBytes(ReceivedEndingWith("QZ\r")), EscapeBytes(expected));
    tervo::DeviceInfoFields info;
    ASSERT_TRUE(DeviceInfo(*client, info));
    EXPECT_EQ(info.ModelId, MODEL_VXR1800);
}

TEST_F(PciConnectTest, CommandsInterruptsDataRecordsAndMessagesPass)
{
    REQUIRE_PRIVATE_NETWORK();
    auto first = Client(kDevice);
    auto second = Client(kDevice);
    ExpectClientsShareTheDevice(*first, *second);

    // On the bus the card is the only peer: no handle is named.
    EXPECT_EQ(first->Command("EI 255\r").Data, ":");
    ASSERT_TRUE(controller->RaiseInterrupt(0xD5));
    EXPECT_EQ(first->Command("DR 256\r").Data, ":");  // a record every 256 samples, 250 ms
    card->SendMessage("hello\r");

    const std::size_t recordSize = kRecordHeaderSize + controller->GetLayout().BodySize();
    for (BinaryClient* client : {first.get(), second.get()}) {
        Event event;
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_INTERRUPT, event, kEventWaitMs));
        std::uint32_t status = 0;
        ASSERT_TRUE(tervo::ReadInterruptData(
            reinterpret_cast<const std::uint8_t*>(event.Data.data()), event.Data.size(), status));
        EXPECT_EQ(status & 0xFF, 0xD5u);
        ASSERT_TRUE(client->WaitEvent(tervo::EVT_DATA_RECORD, event, kEventWaitMs));
        EXPECT_EQ(event.Data.size(), recordSize);
        EXPECT_EQ(static_cast<std::uint8_t>(event.Data[0]), kRecordTag);
    }
    // The message came before the records; look for it from the start on a fresh client.
    auto third = Client(kDevice);
    card->SendMessage("again\r");
    Event event;
    ASSERT_TRUE(third->WaitEvent(tervo::EVT_MESSAGE, event, kEventWaitMs));
    EXPECT_NE(event.Data.find("again"), std::string::npos) << EscapeBytes(event.Data);
    // The records go on while commands are answered.
    EXPECT_EQ(first->Command("MG 6\r").Data, " 6\r\n:");
    EXPECT_EQ(first->Command("DR 0\r").Data, ":");
}

TEST_F(PciConnectTest, LongRepliesAndBinaryRecordsPass)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    ExpectLongRepliesAndBinaryRecords(*client, controller->GetLayout().BodySize());
}

// A reset closes the card and opens it again: the card must be free for the second open.
TEST_F(PciConnectTest, ResetReopensTheCard)
{
    REQUIRE_PRIVATE_NETWORK();
    auto resetting = Client(kDevice);
    auto watching = Client(kDevice);
    controller->Received().Clear();
    const Reply reply =
        resetting->Request(tervo::CMD_DATA, tervo::TYPE_NORMAL, tervo::IO_RESET, 2000, "RS\r");
    ASSERT_TRUE(reply.Received);
    EXPECT_EQ(reply.Error, 0) << reply.Data;
    ASSERT_NO_FATAL_FAILURE(ExpectResetEvents({resetting.get(), watching.get()}, kNoStartingEvent,
                                              tervo::EVT_RESET_DONE));
    EXPECT_NE(ReceivedEndingWith("CW,,1\rQZ\r").find("\r\rEO0\r"), std::string::npos);
    EXPECT_EQ(watching->Command("MG 9\r").Data, " 9\r\n:");
    // The reconnected card still routes its output to the service.
    EXPECT_EQ(watching->Command("EI 255\r").Data, ":");
    ASSERT_TRUE(controller->RaiseInterrupt(0x42));
    Event event;
    ASSERT_TRUE(watching->WaitEvent(tervo::EVT_INTERRUPT, event, kEventWaitMs));
}

TEST_F(PciConnectTest, ACardThatGoesAwayEndsTheConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    card->DropClient();
    EXPECT_LT(ExpectConnectionEnded(*client), 0);
}

TEST_F(PciConnectTest, ListShowsTheCardAndItsModel)
{
    REQUIRE_PRIVATE_NETWORK();
    // Not a card name: left out.
    fs::create_symlink("/dev/null", folder / "HXPCIX");
    {
        TextSession person;
        ASSERT_TRUE(person.Connected());
        person.Type("LIST\r");
        const std::string listing = person.ReadUntil("No Ethernet based connection detected\r\n");
        EXPECT_NE(listing.find("No serial port based connection detected\r\n"), std::string::npos)
            << EscapeBytes(listing);
        // The card is probed: opened, asked for its identifiers, closed.
        EXPECT_NE(listing.find("\r\n01 PCI HXPCI0 pci:HXPCI0 VXR1840\r\n"), std::string::npos)
            << EscapeBytes(listing);
        EXPECT_EQ(listing.find("HXPCIX"), std::string::npos);
        person.ReadUntil(kPrompt);
        person.Type("CONNECT 1\r");
        EXPECT_NE(person.ReadUntil(kPrompt).find("Connected to pci:HXPCI0"), std::string::npos);
    }
    ASSERT_TRUE(NoConnectionLeft());

    // While a connection has the card, its identifiers come from the connection.
    auto attached = Client(kDevice);
    auto client = Client();
    const Reply reply =
        client->Request(tervo::CMD_LIST, kListPciType, tervo::IO_SERVER_REQUEST, 0, "");
    EXPECT_EQ(reply.Error, 0);
    EXPECT_EQ(reply.Data, "Search started");
    Event event;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_DEVICE_FOUND, event, kEventWaitMs));
    tervo::DeviceInfoFields found;
    ASSERT_TRUE(DecodeDevice(event.Data, found));
    EXPECT_STREQ(found.Connection, kDevice);
    EXPECT_EQ(found.ModelId, MODEL_VXR1840);
    EXPECT_STREQ(found.Model, "VXR1840");
    EXPECT_EQ(found.ListIndex, tervo::NO_LIST_INDEX);
    EXPECT_FALSE(client->WaitEvent(tervo::EVT_DEVICE_FOUND, event, 500));
}

}  // namespace
