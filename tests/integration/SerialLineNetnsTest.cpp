// The life of a serial line end to end: a controller that answers nothing, resets that close
// and reopen the port, disconnect and reconnect, and the end of the connection when the
// simulator closes its end of the line.

#include <thread>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "common/ResultCodes.h"
#include "helper/TervoHelper.h"
#include "support/service/SerialLinkFixture.h"

using namespace ctlsim;
using namespace locallink;

namespace {

constexpr const char* kDevice = kSerialDevice;

using SerialLineTest = SerialLinkFixture;

TEST_F(SerialLineTest, SilentControllerIsConnectedInItsOperatingSystemMode)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour mute;
    mute.Mute = true;
    controller.SetBehaviour(mute);
    auto client = Client(kDevice);
    // Silence after "\r\r" is what a synchronised line looks like; "EO0" without its prompt is not.
    Event warning;
    ASSERT_TRUE(client->WaitEvent(tervo::EVT_CONNECT_WARNING, warning, kEventWaitMs));
    EXPECT_EQ(warning.Data.find("Failed to disable echo with device "), 0u) << warning.Data;
    tervo::DeviceInfoFields info;
    ASSERT_TRUE(DeviceInfo(*client, info));
    EXPECT_STREQ(info.Model, "OS0000");
    EXPECT_EQ(info.ModelId, MODEL_OS);
    // No identification and no event set-up were tried.
    const std::string received = controller.Received().Bytes();
    EXPECT_EQ(received.find("\x12\x16"), std::string::npos) << EscapeBytes(received);
    EXPECT_EQ(received.find("CW 1"), std::string::npos) << EscapeBytes(received);

    controller.SetBehaviour(SimBehaviour());
    EXPECT_EQ(client->Command("MG 5\r").Data, " 5\r\n:");
}

TEST_F(SerialLineTest, ResetsReconnectTheLine)
{
    REQUIRE_PRIVATE_NETWORK();
    auto resetting = Client(kDevice);
    auto watching = Client(kDevice);
    struct Case {
        std::uint8_t Mode;
        const char* Command;
        TervoEvent Starting;
        TervoEvent Done;
    };
    const Case cases[] = {
        {tervo::IO_RESET, "RS\r", tervo::EVT_RESETTING, tervo::EVT_RESET_DONE},
        {tervo::IO_MASTER_RESET, "\x12\x13\r", tervo::EVT_MASTER_RESETTING,
         tervo::EVT_MASTER_RESET_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        controller.Received().Clear();
        const Reply reply =
            resetting->Request(tervo::CMD_DATA, tervo::TYPE_NORMAL, c.Mode, 2000, c.Command);
        ASSERT_TRUE(reply.Received);
        EXPECT_EQ(reply.Error, 0) << reply.Data;
        ASSERT_NO_FATAL_FAILURE(
            ExpectResetEvents({resetting.get(), watching.get()}, c.Starting, c.Done));
        // The connect sequence ran again on the reopened line.
        EXPECT_NE(ReceivedEndingWith("CFS\rQZ\r").find("\r\rEO0\r"), std::string::npos);
        EXPECT_EQ(watching->Command("MG 9\r").Data, " 9\r\n:");
    }
}

TEST_F(SerialLineTest, SimulatorClosingItsEndEndsTheConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    EXPECT_EQ(client->Command("MG 5\r").Data, " 5\r\n:");
    line.HangUp();
    EXPECT_EQ(ExpectConnectionEnded(*client), tervo::ERR_IO);
}

TEST_F(SerialLineTest, HangUpEndsACommandWaitingWithoutLimit)
{
    REQUIRE_PRIVATE_NETWORK();
    auto client = Client(kDevice);
    SimBehaviour mute;
    mute.Mute = true;
    controller.SetBehaviour(mute);
    std::thread unplug([this] {
        usleep(500000);
        line.HangUp();
    });
    const Reply reply = client->Command("MG 5\r", 0xFFFF, tervo::IO_NORMAL, kEventWaitMs);
    unplug.join();
    EXPECT_TRUE(!reply.Received || reply.Error < 0) << reply.Data;
    EXPECT_TRUE(client->ClosedByService(kEventWaitMs));
    EXPECT_TRUE(NoConnectionLeft());
}

TEST_F(SerialLineTest, DisconnectClosesThePortForTheNextConnect)
{
    REQUIRE_PRIVATE_NETWORK();
    {
        auto client = Client(kDevice);
        EXPECT_EQ(client->Disconnect().Error, 0);
    }
    ASSERT_TRUE(NoConnectionLeft());
    auto client = Client(kDevice);
    EXPECT_EQ(client->Command("MG 8\r").Data, " 8\r\n:");
}

}  // namespace
