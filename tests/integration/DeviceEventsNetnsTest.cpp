// The unsolicited-output set-up and the layout query on one device context, talking straight to
// the simulated controller: exactly which commands go out for each model, handle and option, and
// what the layout reply is made into.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ProtocolCodes.h"
#include "core/ConnectionString.h"
#include "device/CConnection.h"
#include "device/DeviceConnect.h"
#include "device/DeviceContext.h"
#include "device/DeviceEvents.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/Transcript.h"
#include "support/PrivateNetwork.h"

using namespace ctlsim;

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
// How long bytes may take to reach the controller's transcript, and the silence that shows that
// nothing was sent.
constexpr std::uint32_t kArrivalMs = 2000;
constexpr std::uint32_t kQuietMs = 200;

class DeviceEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::InPrivateNetwork()) return;
        EthernetConfig config;
        config.Address = kSimAddress;
        config.FirstEventPort = 0;
        ethernet = std::make_unique<EthernetFrontEnd>(controller, config);
        std::string error;
        ASSERT_TRUE(ethernet->Start(error)) << error;
    }
    void TearDown() override
    {
        if (context) context->Eth.EthClose();
        if (ethernet) ethernet->Stop();
    }

    // A context whose commands reach the controller over TCP, read without a background reader.
    DeviceContext& Open(const char* connection, std::uint8_t model)
    {
        context = std::make_unique<DeviceContext>();
        ParseConnectionStr(context->Device, connection);
        SelectTransport(*context);
        context->Device.ModelId = model;
        context->IoMode = tervo::IO_NORMAL;
        EXPECT_EQ(context->Eth.EthOpen(READ_MODE_DIRECT, ETH_TCP, kSimAddress), 0);
        controller.Received().Clear();
        return *context;
    }
    // What the controller received, once it holds `expected` (the last bytes written may still
    // be on their way when the call returns).
    std::string Sent(const std::string& expected = "")
    {
        controller.Received().WaitUntil(
            [&](const std::vector<TranscriptEntry>& entries) {
                std::string bytes;
                for (const TranscriptEntry& entry : entries)
                    bytes += entry.Bytes;
                return bytes == expected;
            },
            expected.empty() ? kQuietMs : kArrivalMs);
        return EscapeBytes(controller.Received().Bytes());
    }

    Controller controller;
    std::unique_ptr<EthernetFrontEnd> ethernet;
    std::unique_ptr<DeviceContext> context;
};

TEST_F(DeviceEventsTest, EthernetSetUpByModelAndOptions)
{
    REQUIRE_PRIVATE_NETWORK();
    struct Case {
        const char* Connection;
        std::uint8_t Model;
        const char* Enable;   // what EnableEvents sends with event handle 'C'
        const char* Disable;  // what DisableEvents sends afterwards
    };
    const Case cases[] = {
        {"eth:tcp:127.0.0.2:23", MODEL_VXR7040, "CFC\rEI ,0,2\rDR,2\r",
         "DR 0\rEI 0,0,-1\rCFS\rIHC=>-1\r"},
        {"eth:tcp:127.0.0.2:23 -droff -eioff", MODEL_VXR7040, "CFC\r", "CFS\rIHC=>-1\r"},
        {"eth:tcp:127.0.0.2:23", MODEL_ZEB_Q400, "CFC\rDR,2\r", "DR 0\rCFS\rIHC=>-1\r"},
        {"eth:tcp:127.0.0.2:23 -droff -eioff -cfoff", MODEL_VXR7040, "", ""},
        {"eth:tcp:127.0.0.2:23", MODEL_OS, "", "DR 0\rEI 0,0,-1\rCFS\rIHC=>-1\r"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Connection + std::string(" model ") + std::to_string(test.Model));
        DeviceContext& device = Open(test.Connection, test.Model);
        device.EventHandle = 'C';
        EnableEvents(device);
        EXPECT_EQ(Sent(test.Enable), EscapeBytes(test.Enable));
        controller.Received().Clear();
        DisableEvents(device);
        EXPECT_EQ(Sent(test.Disable), EscapeBytes(test.Disable));
        device.Eth.EthClose();
    }
}

TEST_F(DeviceEventsTest, NoEventsWantedIsRecordedAsSilent)
{
    REQUIRE_PRIVATE_NETWORK();
    DeviceContext& device = Open("eth:tcp:127.0.0.2:23 -droff -eioff -cfoff", MODEL_VXR7040);
    device.EventHandle = 'B';
    EnableEvents(device);
    EXPECT_EQ(device.Device.Options.Silent, 1);
    EXPECT_EQ(Sent(), "");
}

TEST_F(DeviceEventsTest, WithoutEventHandleNothingIsSent)
{
    REQUIRE_PRIVATE_NETWORK();
    DeviceContext& device = Open("eth:tcp:127.0.0.2:23", MODEL_VXR7040);
    EnableEvents(device);
    EXPECT_EQ(Sent(), "");
    // The options stay as asked: the output may still be wanted after a reconnect.
    EXPECT_EQ(device.Device.Options.Interrupt, 1);
}

TEST_F(DeviceEventsTest, LayoutQueryFillsTheLayout)
{
    REQUIRE_PRIVATE_NETWORK();
    DeviceContext& device = Open("eth:tcp:127.0.0.2:23", MODEL_VXR7040);
    ASSERT_TRUE(UpdateDataRecordInfo(device));
    EXPECT_EQ(Sent("QZ\r"), "QZ\\r");
    const DataRecordLayout expected = controller.GetLayout();
    EXPECT_EQ(device.DataRecordLayout.Valid, 1);
    EXPECT_EQ(device.DataRecordLayout.Qz1, expected.Axes);
    EXPECT_EQ(device.DataRecordLayout.Qz2, expected.GeneralBytes);
    EXPECT_EQ(device.DataRecordLayout.Qz3, expected.IoBytes);
    EXPECT_EQ(device.DataRecordLayout.Qz4, expected.AxisBytes);
}

TEST_F(DeviceEventsTest, RefusedLayoutQueryLeavesNoLayout)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour behaviour;
    behaviour.RefusedCommands.insert("QZ");
    controller.SetBehaviour(behaviour);
    DeviceContext& device = Open("eth:tcp:127.0.0.2:23", MODEL_VXR7040);
    EXPECT_FALSE(UpdateDataRecordInfo(device));
    EXPECT_EQ(device.DataRecordLayout.Valid, 0);
}

TEST_F(DeviceEventsTest, MuteControllerFailsTheLayoutQuery)
{
    REQUIRE_PRIVATE_NETWORK();
    SimBehaviour behaviour;
    behaviour.Mute = true;
    controller.SetBehaviour(behaviour);
    DeviceContext& device = Open("eth:tcp:127.0.0.2:23", MODEL_VXR7040);
    EXPECT_FALSE(UpdateDataRecordInfo(device));
    EXPECT_LT(device.LastResult, 0);
}

}  // namespace
