// The PCI transport against the simulator's card over the stand-in driver's socket: identity,
// text, interrupt blocks, data-record blocks, message text, the refused second open, and the
// read failure when the card goes away.

#include <string>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "helper/TervoHelper.h"
#include "sim/Controller.h"
#include "sim/DataRecord.h"
#include "sim/PciFrontEnd.h"
#include "transport/PciTransport.h"
#include "TransportSimFixture.h"

namespace {

using transportsim::TransportSimFixture;

// Drives one PciTransport directly against a simulated card in the same process, with no service
// between them. The fixture starts the card, opens the transport and then polls its status; the
// tests send commands or make the controller produce output, and retry the matching read until the
// block arrives. The identity given here comes back in the tests, the model through the PCI
// identifiers and serial 777 as the reply to MG_BN.
ctlsim::ControllerIdentity CardIdentity()
{
    ctlsim::ControllerIdentity identity = ctlsim::ControllerIdentity::Default();
    ctlsim::ControllerIdentity::FromModelName("VXR1840", 777, identity);
    return identity;
}

class PciTransportSimTest : public TransportSimFixture
{
protected:
    PciTransportSimTest() : TransportSimFixture("PciSimXXXXXX") {}

    void SetUp() override
    {
        TransportSimFixture::SetUp();
        std::string error;
        ASSERT_TRUE(card_.Start(error)) << error;
        ASSERT_EQ(transport_.PciOpen(READ_MODE_BACKGROUND, "HXPCI0", Names()), tervo::RESULT_OK);
        // Polling starts only once the open has succeeded, because the lambda reads from
        // transport_.
        StartPolling([this](TransportStatus* status) { return transport_.PciReadStatus(status); },
                     {tervo::ERR_IO});
    }
    void TearDown() override
    {
        // Polling ends before the transport closes, so no status read can meet a closed transport;
        // the card stops after its client has gone.
        StopPolling();
        transport_.PciClose();
        card_.Stop();
        TransportSimFixture::TearDown();
    }

    std::string Command(const std::string& text)
    {
        return Exchange(transport_, &PciTransport::PciWrite, &PciTransport::PciReadResponse, text);
    }

    // Members are initialised in declaration order: card_ takes a reference to controller_, so the
    // controller must stay first.
    ctlsim::Controller controller_{CardIdentity()};
    ctlsim::PciFrontEnd card_{controller_, (folder / "HXPCI0").string()};
    PciTransport transport_;
};

TEST_F(PciTransportSimTest, IdentifiesTheCardFromTheModelTable)
{
    std::uint16_t info[kPciInfoCount] = {};
    transport_.PciGetInfo(info);
    EXPECT_EQ(info[0], PCI_VENDOR_TERVO);
    EXPECT_EQ(TervoGetModelIdFromPciInfo(info[0], info[1]), MODEL_VXR1840);
    EXPECT_EQ(info[2], ctlsim::kPciCardRevision);
}

// The fixture's transport already holds the card, so the second open fails with EBUSY as the
// system error. A name with a path in it gets the same bus error.
TEST_F(PciTransportSimTest, ASecondOpenOfACardInUseIsRefused)
{
    PciTransport second;
    EXPECT_EQ(second.PciOpen(READ_MODE_BACKGROUND, "HXPCI0", Names()), tervo::ERR_IO_BUS);
    EXPECT_EQ(second.LastOsError(), std::uint32_t(EBUSY));
    EXPECT_EQ(second.PciOpen(READ_MODE_BACKGROUND, "../HXPCI0", Names()), tervo::ERR_IO_BUS);
}

TEST_F(PciTransportSimTest, CarriesTextInterruptsDataRecordsAndMessages)
{
    EXPECT_EQ(Command("CW 1\r"), ":");
    EXPECT_EQ(Command("DU 1\r"), ":");
    EXPECT_EQ(Command("MG_BN\r"), " 777\r\n:");

    EXPECT_EQ(Command("EI ,0,0\r"), ":");
    ASSERT_TRUE(controller_.RaiseInterrupt(5));
    std::uint32_t interrupt = 0;
    // The interrupt arrives asynchronously, so the read is repeated until it succeeds instead of
    // being tried once.
    EXPECT_TRUE(
        Eventually([&] { return transport_.PciReadInterrupt(&interrupt) == tervo::RESULT_OK; }));
    EXPECT_EQ(interrupt, 5u);

    EXPECT_EQ(Command("DR 4,0\r"), "?") << "below the card's smallest period";
    EXPECT_EQ(Command("DR 5,0\r"), ":");
    char record[kPciDataRecordRoom];
    std::uint16_t size = 0;
    EXPECT_TRUE(Eventually(
        [&] { return transport_.PciReadDataRecord(record, &size) == tervo::RESULT_OK; }));
    // The size covers the header and the model's body, so it follows the controller's layout
    // rather than a fixed number.
    EXPECT_EQ(size, ctlsim::kRecordHeaderSize + controller_.GetLayout().BodySize());
    EXPECT_EQ(static_cast<std::uint8_t>(record[0]), ctlsim::kRecordTag);
    EXPECT_EQ(Command("DR 0\r"), ":");

    EXPECT_EQ(Command("CFA\r"), ":");
    ASSERT_TRUE(controller_.SendMessage("DONE\r"));
    std::string message;
    char buffer[kTransportPacketSize];
    EXPECT_TRUE(Eventually([&] {
        std::uint16_t got = 0;
        // A piece without its terminator is also accepted and appended, so a message split over
        // several reads is put together until the carriage return shows up.
        if (transport_.PciReadMessage(buffer, &got) >= tervo::ERR_NO_TERMINATOR)
            message.append(buffer, got);
        return message.find('\r') != std::string::npos;
    }));
    EXPECT_EQ(message, "DONE\r");
}

TEST_F(PciTransportSimTest, ACardThatGoesAwayIsAReadFailure)
{
    // The test makes no read of its own: the background polling meets the lost card and its error
    // appears in failure.
    card_.DropClient();
    EXPECT_TRUE(Eventually([&] { return failure == tervo::ERR_IO; }));
}

}  // namespace
