// Resets of a controller through the real service and the simulated controller: the events
// and texts every client sees, commands turned away meanwhile, and the connection made again
// (or, after a master reset over Ethernet, ended).

#include <chrono>
#include <thread>

#include "DeviceModesFixture.h"

using namespace devicemodes;

namespace {

struct ResetCase {
    const char* Name;
    std::uint8_t Mode;
    std::string Command;
    TervoEvent Starting;
    const char* StartingText;
    TervoEvent Done;
    const char* DoneSuffix;  // the done text is "Device <label> " + this
    bool Reconnects;
    std::uint32_t RebootMs;  // >0: the controller drops its link on the reset, as a real one
};

class DeviceResetTest : public DeviceModesTest, public testing::WithParamInterface<ResetCase>
{};

TEST_P(DeviceResetTest, EveryClientIsToldAndTheConnectionComesBackUnlessMasterOverEthernet)
{
    REQUIRE_PRIVATE_NETWORK();
    const ResetCase& c = GetParam();
    auto resetting = Attach();
    auto watching = Attach();
    controller.Transfers().SetProgram("A=1\r");
    SimBehaviour rebooting = controller.GetBehaviour();
    rebooting.RebootMs = c.RebootMs;
    controller.SetBehaviour(rebooting);

    // The answer was posted before the connection ended: it reaches the client even when the
    // end of the connection follows at once.
    const Reply reply = resetting->Data(c.Command, c.Mode, 4000);
    ASSERT_TRUE(reply.Received);
    EXPECT_GE(reply.Error, 0) << reply.Data;
    for (binclient::BinaryClient* client : {resetting.get(), watching.get()}) {
        Event starting;
        ASSERT_TRUE(client->WaitEvent(c.Starting, starting, kEventWaitMs));
        EXPECT_EQ(starting.Data, c.StartingText);
        EXPECT_EQ(starting.Packet.Error, 0);
    }
    // Commands during the reset are turned away (or served once it is over).
    const Reply during = watching->Data("WH\r", IO_NORMAL);
    for (binclient::BinaryClient* client : {resetting.get(), watching.get()}) {
        Event done;
        ASSERT_TRUE(client->WaitEvent(c.Done, done, kEventWaitMs));
        EXPECT_EQ(done.Packet.Error, 0);
        EXPECT_EQ(done.Data.rfind("Device ", 0), 0u) << done.Data;
        const std::string suffix = c.DoneSuffix;
        ASSERT_GE(done.Data.size(), suffix.size());
        EXPECT_EQ(done.Data.substr(done.Data.size() - suffix.size()), suffix) << done.Data;
    }
    if (c.Reconnects && during.Error != 0) {
        EXPECT_EQ(during.Error, ERR_DEVICE_RESETTING);
    }
    if (c.Reconnects) {
        // The link loss of the reset is expected: neither client loses its session.
        for (binclient::BinaryClient* client : {resetting.get(), watching.get()}) {
            EXPECT_FALSE(client->SawEvent(EVT_DEVICE_DISCONNECTED, 300));
            const Reply after = client->Data("WH\r", IO_NORMAL);
            ASSERT_TRUE(after.Received);
            EXPECT_EQ(after.Error, 0);
            ASSERT_FALSE(after.Data.empty());
            EXPECT_EQ(after.Data.back(), ':') << after.Data;
        }
        EXPECT_EQ(controller.Transfers().Program(), "A=1\r");
    } else {
        EXPECT_TRUE(watching->SawEvent(EVT_DEVICE_DISCONNECTED, kEventWaitMs));
        // The service only writes the master reset; the controller takes it in its own time.
        for (int i = 0; i < 500 && !controller.Transfers().Program().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(controller.Transfers().Program(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Resets, DeviceResetTest,
    testing::Values(ResetCase{"WithoutData", IO_RESET, "", EVT_RESETTING, "Device is resetting",
                              EVT_RESET_DONE, "resetted", true, 0},
                    ResetCase{"WithRS", IO_RESET, "RS\r", EVT_RESETTING, "Device is resetting",
                              EVT_RESET_DONE, "resetted", true, 0},
                    ResetCase{"WithRSAndReboot", IO_RESET, "RS\r", EVT_RESETTING,
                              "Device is resetting", EVT_RESET_DONE, "resetted", true, 300},
                    ResetCase{"MasterOverTcp", IO_MASTER_RESET, "\x12\x13\r", EVT_MASTER_RESETTING,
                              "Device is master resetting", EVT_MASTER_RESET_DONE,
                              "resetted without reconnect", false, 0},
                    ResetCase{"MasterOverTcpWithReboot", IO_MASTER_RESET, "\x12\x13\r",
                              EVT_MASTER_RESETTING, "Device is master resetting",
                              EVT_MASTER_RESET_DONE, "resetted without reconnect", false, 300}),
    [](const testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.Name); });

TEST_F(DeviceModesTest, ResetTurnsAwayCommandsQueuedBehindIt)
{
    REQUIRE_PRIVATE_NETWORK();
    auto resetting = Attach();
    auto busy = Attach();
    auto queued = Attach();
    SimBehaviour slow = controller.GetBehaviour();
    slow.ReplyDelayMs = 1000;
    controller.SetBehaviour(slow);
    // A slow command runs; the reset and then another command queue up behind it.
    const std::size_t before = controller.Received().Entries().size();
    busy->SendData("MG 7\r", IO_NORMAL, 3000);
    for (int i = 0; i < 500 && controller.Received().Entries().size() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    resetting->SendData("", IO_RESET, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Reply turned = queued->Data("WH\r", IO_NORMAL, 500);
    // The reset has begun: the controller answers at once again for the reconnect.
    controller.SetBehaviour(SimBehaviour());
    ASSERT_TRUE(turned.Received);
    EXPECT_EQ(turned.Error, ERR_DEVICE_RESETTING);
    EXPECT_NE(turned.Data.find("Device is resetting"), std::string::npos) << turned.Data;

    EXPECT_EQ(busy->ReadReply().Error, 0);
    EXPECT_EQ(resetting->ReadReply().Error, 0);
    Event done;
    ASSERT_TRUE(queued->WaitEvent(EVT_RESET_DONE, done, kEventWaitMs));
    EXPECT_EQ(done.Packet.Error, 0) << done.Data;
    EXPECT_EQ(queued->Data("WH\r", IO_NORMAL).Error, 0);
}

}  // namespace
