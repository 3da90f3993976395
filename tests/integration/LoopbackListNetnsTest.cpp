// LIST of a controller on a loopback address, as ./tervo run starts the simulator: the host
// answers the address probe itself and no link layer carries the controller's hardware address,
// from which the service takes its serial number. The simulator publishes that address in the
// folder TERVO_NEIGHBOUR_DIR names, and the listing carries the serial number in the binary
// entry and the text line; without the folder it stays unknown, as before.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DeviceInfoRecord.h"
#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "devicelink/LoopbackNeighbours.h"
#include "DiscoverySessions.h"
#include "include/TervoSrv.h"
#include "sim/Controller.h"
#include "sim/EthernetFrontEnd.h"
#include "sim/SearchResponder.h"
#include "support/PrivateNetwork.h"
#include "support/service/ShortStopPause.h"
#include "support/TextSession.h"

using namespace tervo;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSimAddress = "127.0.0.2";
constexpr std::uint32_t kSimSerial = 31415;

struct ListCase {
    const char* Name;
    bool Published;        // the simulator runs with a neighbour folder
    std::uint32_t Serial;  // what the listing says
};

void PrintTo(const ListCase& listCase, std::ostream* out)
{
    *out << listCase.Name;
}

class LoopbackListNetns : public testing::TestWithParam<ListCase>
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ::unsetenv(platform::kNeighbourDirVariable);
        if (GetParam().Published) {
            folder_ = fs::path(testing::TempDir()) / ("neighbours-" + std::to_string(::getpid()));
            fs::remove_all(folder_);
            ::setenv(platform::kNeighbourDirVariable, folder_.c_str(), 1);
        }
        ASSERT_TRUE(ctlsim::ControllerIdentity::FromModelName("VXR7040", kSimSerial, identity_));
        controller_ = std::make_unique<ctlsim::Controller>(identity_);
        ctlsim::EthernetConfig config;
        config.Address = kSimAddress;
        config.FirstEventPort = config.LastEventPort = 0;
        ethernet_ = std::make_unique<ctlsim::EthernetFrontEnd>(*controller_, config);
        search_ = std::make_unique<ctlsim::SearchResponder>(*controller_, kSimAddress);
        std::string error;
        ASSERT_TRUE(ethernet_->Start(error)) << error;
        ASSERT_TRUE(search_->Start(error)) << error;
        testsupport::ShortenStopPause();
        ASSERT_EQ(StartTervoService(), 0);
        started_ = true;
    }
    void TearDown() override
    {
        if (started_) StopTervoService();
        search_.reset();
        ethernet_.reset();
        ::unsetenv(platform::kNeighbourDirVariable);
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    ctlsim::ControllerIdentity identity_;
    std::unique_ptr<ctlsim::Controller> controller_;
    std::unique_ptr<ctlsim::EthernetFrontEnd> ethernet_;
    std::unique_ptr<ctlsim::SearchResponder> search_;
    fs::path folder_;
    bool started_ = false;
};

TEST_P(LoopbackListNetns, TheListingCarriesTheSerialNumberThatTheControllerPublished)
{
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    const binclient::Reply answer =
        client.Request(CMD_LIST, TYPE_ETHERNET, IO_SERVER_REQUEST, 0, "", discovery::kAnswerWaitMs);
    EXPECT_EQ(answer.Data, "Search started");
    // The INFO after the LIST is answered only once the listing is done.
    EXPECT_TRUE(
        client.Request(CMD_INFO, TYPE_ID, IO_SERVER_REQUEST, 0, "", discovery::kAnswerWaitMs)
            .Received);
    const std::vector<binclient::Event> events = discovery::DrainEvents(client);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].Packet.Event, EVT_DEVICE_FOUND);
    DeviceInfoFields found;
    ASSERT_TRUE(DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(events[0].Data.data()),
                                 static_cast<int>(events[0].Data.size()), found));
    EXPECT_STREQ(found.Connection, "eth:udp:127.0.0.2:-1");
    EXPECT_STREQ(found.Revision, "VXR7040 Rev 2.1.0");
    EXPECT_EQ(found.Serial, GetParam().Serial);

    testsupport::TextSession session;
    ASSERT_TRUE(session.Connected());
    const std::string text = session.Ask("LIST\r", discovery::kAnswerWaitMs);
    const std::string line = "Ethernet 127.0.0.2 eth:udp:127.0.0.2:-1 VXR7040 Rev 2.1.0 " +
                             std::to_string(static_cast<std::int32_t>(GetParam().Serial)) + "\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Folders, LoopbackListNetns,
                         testing::Values(ListCase{"Published", true, kSimSerial},
                                         ListCase{"NoFolder", false, SERIAL_UNKNOWN}),
                         [](const testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
