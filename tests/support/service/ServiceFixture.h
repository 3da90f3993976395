#pragma once
// The real service in-process with the device I/O threads of real controllers, as the
// end-to-end tests run it, and what they ask of it: binary clients attached to a device, the
// INFO DEVICE record, and the end of every connection. EthernetServiceTest adds the simulated
// controller on 127.0.0.2 (TCP and UDP port 23) in the test's private network.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/DeviceInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "device/DeviceIoThread.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "support/BinaryClient.h"
#include "support/PrivateNetwork.h"
#include "support/service/ShortStopPause.h"
#include "support/WaitFor.h"

namespace simservice {

constexpr const char* kSimAddress = "127.0.0.2";
constexpr const char* kTcpDevice = "eth:tcp:127.0.0.2:23";
constexpr const char* kUdpDevice = "eth:udp:127.0.0.2:23";
// A connect of an answering controller takes about a second; allow plenty.
constexpr int kAnswerWaitMs = 10000;
constexpr int kDeviceThreadsEndMs = 15000;
// Room for the simulator's many event ports besides the service's own descriptors.
constexpr std::uint64_t kDescriptorLimit = 8192;

inline void StartService()
{
    testsupport::ShortenStopPause();
    ASSERT_EQ(StartTervoService(), 0);
    Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
}

inline void StopService()
{
    StopTervoService();
    EXPECT_TRUE(WaitForDeviceThreads(kDeviceThreadsEndMs));
}

// A registered binary client, attached to the device when a connection string is given.
inline std::unique_ptr<binclient::BinaryClient> OpenClient(const std::string& connection = "")
{
    auto client = std::make_unique<binclient::BinaryClient>();
    EXPECT_TRUE(client->Open());
    if (!connection.empty()) {
        const binclient::Reply reply = client->Connect(connection);
        EXPECT_TRUE(reply.Received);
        EXPECT_EQ(reply.Error, 0) << reply.Data;
    }
    return client;
}

// The decoded record of an INFO DEVICE answer or an EVT_DEVICE_FOUND event.
inline bool DecodeDevice(const std::string& data, tervo::DeviceInfoFields& fields)
{
    return tervo::DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(data.data()),
                                   static_cast<int>(data.size()), fields);
}

// INFO DEVICE of the client's own connection.
inline bool DeviceInfo(binclient::BinaryClient& client, tervo::DeviceInfoFields& fields)
{
    const binclient::Reply reply =
        client.Request(tervo::CMD_INFO, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, "");
    return reply.Received && reply.Error == 0 && DecodeDevice(reply.Data, fields);
}

// True once every device connection has left the registry.
inline bool NoConnectionLeft(int timeoutMs = kAnswerWaitMs)
{
    return testsupport::WaitFor(
        [] { return Globals()->ConnectionRegistry().GetConnectionCount() == 0; }, timeoutMs);
}

class EthernetServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::InPrivateNetwork()) return;
        ctlsim::RaiseDescriptorLimit(kDescriptorLimit);
        ctlsim::EthernetConfig config;
        config.Address = kSimAddress;
        ethernet = std::make_unique<ctlsim::EthernetFrontEnd>(controller, config);
        std::string error;
        ASSERT_TRUE(ethernet->Start(error)) << error;
        StartService();
    }
    void TearDown() override
    {
        if (!ethernet) return;
        StopService();
        ethernet->Stop();
    }

    // A registered binary client attached to the simulator.
    std::unique_ptr<binclient::BinaryClient> Attach(const std::string& connection = kTcpDevice)
    {
        return OpenClient(connection);
    }

    ctlsim::Controller controller;
    std::unique_ptr<ctlsim::EthernetFrontEnd> ethernet;
};

}  // namespace simservice
