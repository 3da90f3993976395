// A firmware download through the real service into the simulated controller's firmware
// mode, over TCP and over UDP (with the extra TCP link): set-up, blocks, clean-up, the image
// recorded byte for byte, and the end of the connection for every client.

#include "DeviceModesFixture.h"
#include "sim/FirmwareMode.h"

using namespace devicemodes;

namespace {

std::string ImageOf(std::size_t size)
{
    std::string image;
    for (std::size_t i = 0; i < size; ++i)
        image += static_cast<char>((i * 151 + 3) & 0xFF);
    return image;
}

constexpr std::uint32_t kRebootAfterFirmwareMs = 300;

TEST_F(DeviceModesTest, FirmwareImageReachesTheControllerByteForByteAndEndsTheConnection)
{
    REQUIRE_PRIVATE_NETWORK();
    for (const char* device : {kTcpDevice, kUdpDevice}) {
        SCOPED_TRACE(device);
        auto loader = Attach(device);
        auto other = Attach(device);
        const std::string image = ImageOf(4000);
        const std::size_t before = controller.Transfers().FirmwareImages().size();

        const Reply setup = loader->Data(image.substr(0, kBlockSize), IO_FIRMWARE, 10, 30000);
        ASSERT_TRUE(setup.Received);
        ASSERT_EQ(setup.Error, 0) << setup.Data;
        Event firmware;
        ASSERT_TRUE(other->WaitEvent(EVT_FIRMWARE_MODE, firmware, kEventWaitMs));
        EXPECT_EQ(firmware.Packet.Error, ERR_UPDATING_FIRMWARE);
        EXPECT_TRUE(other->ClosedByService(kEventWaitMs));
        // A client that attaches meanwhile finds the device busy with firmware.
        auto late = Attach(device);
        EXPECT_EQ(late->Data("WH\r", IO_NORMAL).Error, ERR_UPDATING_FIRMWARE);
        EXPECT_EQ(late->Data("WH\r", IO_FIRMWARE).Error, ERR_IO_LOCKED);

        Event status;
        ASSERT_TRUE(loader->WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
        for (std::size_t at = kBlockSize; at < image.size(); at += kBlockSize) {
            const Reply block = loader->Data(image.substr(at, kBlockSize), IO_FIRMWARE, 10);
            ASSERT_EQ(block.Error, 0) << block.Data;
            ASSERT_TRUE(loader->WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
        }
        IoStatusData last;
        ASSERT_TRUE(ReadIoStatusData(reinterpret_cast<const std::uint8_t*>(status.Data.data()),
                                     status.Data.size(), last));
        EXPECT_EQ(last.BytesWritten, image.size());
        EXPECT_EQ(last.Result, 0);

        // The controller restarts into its new firmware and drops its link: the requester still
        // learns of the end as a firmware update, not as a failed link.
        ctlsim::SimBehaviour rebooting = controller.GetBehaviour();
        rebooting.RebootMs = kRebootAfterFirmwareMs;
        controller.SetBehaviour(rebooting);
        const Reply closing = loader->Data("", IO_NORMAL, 500, 30000);
        ASSERT_TRUE(closing.Received);
        EXPECT_EQ(closing.Error, 0);
        EXPECT_EQ(closing.Data, ":");
        Event ended;
        ASSERT_TRUE(loader->WaitEvent(EVT_DEVICE_DISCONNECTED, ended, kEventWaitMs));
        EXPECT_EQ(ended.Packet.Error, ERR_UPDATING_FIRMWARE);

        const std::vector<std::string> images = controller.Transfers().FirmwareImages();
        ASSERT_EQ(images.size(), before + 1);
        EXPECT_TRUE(images.back() == image) << "the recorded image differs from the file";
        const std::string received = controller.Received().Bytes();
        EXPECT_NE(received.find(FirmwareModeCommandEthernet()), std::string::npos);
        const std::size_t closingAt = received.rfind("DH0;BN\r");
        ASSERT_NE(closingAt, std::string::npos);
        EXPECT_NE(received.find("RS\r", closingAt), std::string::npos);
        // The connection is gone; the next client starts afresh.
        rebooting.RebootMs = 0;
        controller.SetBehaviour(rebooting);
        loader.reset();
        late.reset();
        other.reset();
        ASSERT_TRUE(WaitForDeviceThreads(15000));
    }
}

}  // namespace
