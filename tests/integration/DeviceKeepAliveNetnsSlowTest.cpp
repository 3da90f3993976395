// The keep-alive that an idle Ethernet connection sends to its controller about every 31 s. It
// takes the service's real timing, so this program runs for about half a minute.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/BinaryClient.h"
#include "support/PrivateNetwork.h"
#include "support/service/ShortStopPause.h"
#include "support/WaitFor.h"

using namespace ctlsim;

namespace {

constexpr const char* kSimAddress = "127.0.0.2";
// 31 watchdog ticks of a second, with room for a busy machine.
constexpr int kKeepAliveWaitMs = 45000;

TEST(DeviceKeepAliveTest, AnIdleEthernetConnectionSendsItsKeepAlive)
{
    REQUIRE_PRIVATE_NETWORK();
    Controller controller;
    EthernetConfig config;
    config.Address = kSimAddress;
    EthernetFrontEnd ethernet(controller, config);
    std::string error;
    ASSERT_TRUE(ethernet.Start(error)) << error;
    testsupport::ShortenStopPause();
    ASSERT_EQ(StartTervoService(), 0);
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    {
        binclient::BinaryClient client;
        ASSERT_TRUE(client.Open());
        ASSERT_EQ(client.Connect("eth:udp:127.0.0.2:23").Error, 0);
        EXPECT_TRUE(testsupport::WaitFor([&] { return controller.KeepAlivesSeen() > 0; },
                                         kKeepAliveWaitMs));
        // The connection is still usable afterwards.
        EXPECT_EQ(client.Command("MG 1\r").Data, " 1\r\n:");
    }
    StopTervoService();
    EXPECT_TRUE(WaitForDeviceThreads(10000));
    ethernet.Stop();
}

}  // namespace
