// LIST through real client sessions: the service in this namespace, two simulated controllers
// (tervo-sim --search) in a second one joined by a veth pair. One answers ARP, the other does
// not (its interface ignores ARP), so one listing holds an Ethernet line and an Unreachable one.
// A device-name folder of the test's own holds one serial port, COM1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DeviceInfoRecord.h"
#include "common/EventCodes.h"
#include "common/InterfaceInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "devicelink/DeviceNameDirectory.h"
#include "DiscoverySessions.h"
#include "helper/TervoHelper.h"
#include "include/TervoSrv.h"
#include "support/PrivateNetwork.h"
#include "support/service/ShortStopPause.h"
#include "support/TextSession.h"
#include "support/VethNamespace.h"

using namespace tervo;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kReachableAddress = "198.18.0.2";
constexpr const char* kUnreachableAddress = "198.18.0.3";
constexpr const char* kUnreachableLink = "dsc2";
constexpr std::uint32_t kReachableSerial = 4242;
constexpr std::uint32_t kUnreachableSerial = 77;
constexpr int kStartWaitMs = 10000;
// The PCI family code, which selects the PCI listing.
constexpr std::uint8_t kListPci = 0x30;

std::string MacText(std::uint8_t model, std::uint32_t serial)
{
    std::uint8_t mac[kMacSize];
    TervoMakeMac(model, serial, mac);
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

DeviceInfoFields Device(const binclient::Event& event)
{
    DeviceInfoFields fields;
    EXPECT_TRUE(DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(event.Data.data()),
                                 static_cast<int>(event.Data.size()), fields));
    return fields;
}

// Everything the tests of this program share, set up once: the namespaces, the two
// simulators, the device-name folder and the service.
struct World {
    vethtest::VethNamespace veth;
    std::unique_ptr<vethtest::PeerProgram> reachable;
    std::unique_ptr<vethtest::PeerProgram> unreachable;
    std::string deviceDir;
    bool serviceStarted = false;
    std::string why;

    bool Start()
    {
        if (!veth.Start(kLocalAddress, MacText(MODEL_VXR4080, kReachableSerial), kReachableAddress,
                        why)) {
            why = "needs two joined network namespaces: " + why;
            return false;
        }
        // The second controller sits on a MAC-VLAN of the same link, behind an interface that
        // answers no ARP; the first link answers ARP only for its own address.
        const bool linked =
            vethtest::RunQuietly(veth.InPeer(
                std::string("ip link add ") + kUnreachableLink + " link " +
                vethtest::VethNamespace::kPeerLink + " address " +
                MacText(MODEL_VXR2040, kUnreachableSerial) + " type macvlan mode bridge")) &&
            vethtest::RunQuietly(veth.InPeer(std::string("ip addr add ") + kUnreachableAddress +
                                             "/24 dev " + kUnreachableLink)) &&
            vethtest::RunQuietly(
                veth.InPeer(std::string("ip link set ") + kUnreachableLink + " up")) &&
            vethtest::RunQuietly(veth.InPeer(std::string("sysctl -qw net.ipv4.conf.") +
                                             vethtest::VethNamespace::kPeerLink +
                                             ".arp_ignore=1")) &&
            vethtest::RunQuietly(veth.InPeer(std::string("sysctl -qw net.ipv4.conf.") +
                                             kUnreachableLink + ".arp_ignore=8"));
        if (!linked) {
            why = "cannot add a MAC-VLAN that ignores ARP in the second namespace";
            return false;
        }
        reachable = StartSim(kReachableAddress, "VXR4080", kReachableSerial);
        unreachable = StartSim(kUnreachableAddress, "VXR2040", kUnreachableSerial);
        if (!reachable || !unreachable) return false;

        deviceDir = testing::TempDir() + "list-devices-" + std::to_string(::getpid());
        fs::remove_all(deviceDir);
        fs::create_directories(deviceDir);
        fs::create_directory_symlink("/dev/null", deviceDir + "/COM1");
        ::setenv(platform::kDeviceDirVariable, deviceDir.c_str(), 1);
        testsupport::ShortenStopPause();
        serviceStarted = StartTervoService() == 0;
        if (!serviceStarted) why = "the service did not start";
        return serviceStarted;
    }
    std::unique_ptr<vethtest::PeerProgram> StartSim(const char* address, const char* model,
                                                    std::uint32_t serial)
    {
        auto sim = std::make_unique<vethtest::PeerProgram>(
            veth.Holder(), std::vector<std::string>{vethtest::BuildProgram("tervo-sim"), "--eth",
                                                    address, "--search", "--model", model,
                                                    "--serial", std::to_string(serial)});
        if (sim->ReadOutput(kStartWaitMs, "\n") != "ready\n") {
            why = std::string("tervo-sim did not start on ") + address;
            return nullptr;
        }
        return sim;
    }
    ~World()
    {
        if (serviceStarted) StopTervoService();
        if (!deviceDir.empty()) fs::remove_all(deviceDir);
    }
};

class ListCommandNetns : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!testsupport::InPrivateNetwork()) return;
        world_ = new World;
        world_->Start();
    }
    static void TearDownTestSuite()
    {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_NE(world_, nullptr);
        if (!world_->serviceStarted) {
            if (world_->why.find("needs two") == 0) GTEST_SKIP() << world_->why;
            FAIL() << world_->why;
        }
    }

    // A LIST of this type from a binary client: the answer, and the events up to the end of
    // the listing (the INFO after it is answered only once the listing is done).
    static std::vector<binclient::Event> BinaryList(binclient::BinaryClient& client,
                                                    std::uint8_t type, binclient::Reply& answer)
    {
        answer = client.Request(CMD_LIST, type, IO_SERVER_REQUEST, 0, "", discovery::kAnswerWaitMs);
        EXPECT_TRUE(
            client.Request(CMD_INFO, TYPE_ID, IO_SERVER_REQUEST, 0, "", discovery::kAnswerWaitMs)
                .Received);
        return discovery::DrainEvents(client);
    }

    static World* world_;
};

World* ListCommandNetns::world_ = nullptr;

const std::string kSearchLines =
    "03 Ethernet 198.18.0.2 eth:udp:198.18.0.2:-1 VXR4080 Rev 2.1.0 4242\r\n"
    "04 Unreachable 198.18.0.3 eth:unreachable:198.18.0.3:-1 VXR2040 Rev 2.1.0\r\n";
const std::string kTextListing = "\r\n"
                                 "01 Serial COM1:115200 ser:COM1:115200\r\n"
                                 "02 Serial COM1:19200 ser:COM1:19200\r\n"
                                 "\r\n"
                                 "No PCI based connection detected\r\n"
                                 "\r\n" +
                                 kSearchLines + "\r\n] ";

TEST_F(ListCommandNetns, ATextSessionReadsNumberedLinesAndConnectsByNumber)
{
    testsupport::TextSession session;
    ASSERT_TRUE(session.Connected());
    EXPECT_EQ(session.Ask("LIST\r"), kTextListing);
    // The same numbers for the same devices the second time.
    EXPECT_EQ(session.Ask("LIST DEVICE\r"), kTextListing);

    // The unreachable controller cannot be connected; nor can a number that names nothing.
    const std::string refused = session.Ask("CONNECT 4\r");
    EXPECT_NE(refused.find(
                  "failed to connect to device InvalidID:Dev[eth:unreachable:198.18.0.3:-1] due to "
                  "Invalid argument(s) or data(-100)\r\n] "),
              std::string::npos)
        << refused;
    EXPECT_EQ(session.Ask("CONNECT 9\r"),
              "Failed to obtain Connection ID due to No data available(-203)\r\n] ");
    EXPECT_EQ(
        session.Ask("CONNECT 3\r"),
        "Connecting to eth:udp:198.18.0.2:-1 ...\r\nConnected to eth:udp:198.18.0.2:-1\r\n] ");
    session.Type("DEVICE INFO\r");
    const std::string info = session.ReadUntil("\r\n] ");
    EXPECT_NE(info.find("UDP 198.18.0.2 VXR4080[0x28] 4242\r\n  VXR4080 Rev 2.1.0\r\n"),
              std::string::npos)
        << info;
    EXPECT_NE(session.Ask("DISCONNECT\r").find("Disconnected with info[Success(0)]"),
              std::string::npos);

    // The interfaces of a BOOTP server that is off: nothing but the answer.
    EXPECT_EQ(session.Ask("LIST NIC\r"), "\r\n] ");
}

TEST_F(ListCommandNetns, ASearchThatCannotStartSaysSoInTheTextAnswer)
{
    // Another search holds the search port.
    const int taken = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any = testsupport::Ipv4Address("0.0.0.0", 50000);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    testsupport::TextSession session;
    ASSERT_TRUE(session.Connected());
    const std::string answer = session.Ask("LIST\r");
    ::close(taken);
    const std::size_t said = answer.find("\r\n\r\nUnable to search the network: ");
    EXPECT_NE(said, std::string::npos) << answer;
    EXPECT_EQ(answer.find("No Ethernet based connection detected"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Ethernet 198.18.0.2"), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n] ");
}

TEST_F(ListCommandNetns, ABinarySessionGetsEachEntryAsAnEventAndConnectsByNumber)
{
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());
    binclient::Reply answer;
    std::vector<binclient::Event> events = BinaryList(client, TYPE_DEVICE, answer);
    EXPECT_EQ(answer.Error, 0);
    EXPECT_EQ(answer.Data, "Search started");
    ASSERT_EQ(events.size(), 3u);
    for (const binclient::Event& event : events) {
        EXPECT_EQ(event.Packet.Event, EVT_DEVICE_FOUND);
        EXPECT_EQ(event.Packet.SenderId, 0);
        EXPECT_EQ(event.Packet.Error, 0);
    }
    // The serial port at its fast rate only, then the controllers.
    const DeviceInfoFields serial = Device(events[0]);
    EXPECT_EQ(serial.ListIndex, 1);
    EXPECT_STREQ(serial.Connection, "ser:COM1:115200");
    const DeviceInfoFields found = Device(events[1]);
    EXPECT_EQ(found.ListIndex, 2);
    EXPECT_EQ(found.Id, 0);
    EXPECT_STREQ(found.Connection, "eth:udp:198.18.0.2:-1");
    EXPECT_EQ(found.ModelId, MODEL_VXR4080);
    EXPECT_STREQ(found.Model, "VXR4080");
    EXPECT_STREQ(found.Revision, "VXR4080 Rev 2.1.0");
    EXPECT_EQ(found.Serial, kReachableSerial);
    EXPECT_EQ(found.InterfaceAddress, 0u);
    const DeviceInfoFields lost = Device(events[2]);
    EXPECT_EQ(lost.ListIndex, 3);
    EXPECT_STREQ(lost.Connection, "eth:unreachable:198.18.0.3:-1");
    EXPECT_EQ(lost.Serial, tervo::SERIAL_UNKNOWN);
    EXPECT_STREQ(lost.Revision, "VXR2040 Rev 2.1.0");

    // The partial listings number nothing and leave the table as the full one left it.
    struct Partial {
        std::uint8_t Type;
        std::vector<std::string> Connections;
    };
    const Partial partials[] = {
        {TYPE_SERIAL, {"ser:COM1:115200"}},
        {TYPE_ETHERNET, {"eth:udp:198.18.0.2:-1", "eth:unreachable:198.18.0.3:-1"}},
        {kListPci, {}},
    };
    for (const Partial& partial : partials) {
        SCOPED_TRACE(static_cast<int>(partial.Type));
        events = BinaryList(client, partial.Type, answer);
        EXPECT_EQ(answer.Error, 0);
        EXPECT_EQ(answer.Data, "Search started");
        ASSERT_EQ(events.size(), partial.Connections.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const DeviceInfoFields entry = Device(events[i]);
            EXPECT_EQ(entry.ListIndex, NO_LIST_INDEX);
            EXPECT_EQ(entry.Connection, partial.Connections[i]);
        }
    }

    // Not a listing: the PCI type code, and the interfaces of a BOOTP server that is off.
    events = BinaryList(client, TYPE_PCI, answer);
    EXPECT_EQ(answer.Error, ERR_NOT_SUPPORTED);
    EXPECT_EQ(answer.Data, std::string("Unsupported command CMD[LIST] TYPE[PCI]\r\n") + '\0');
    EXPECT_TRUE(events.empty());
    events = BinaryList(client, TYPE_NIC, answer);
    EXPECT_EQ(answer.Error, 0);
    EXPECT_EQ(answer.Data, "");
    EXPECT_TRUE(events.empty());

    // A controller that answers the search needs no BOOTP answer: the search withdraws its
    // pending request from the listeners before the entries are listed.
    ASSERT_EQ(
        client.Request(CMD_CONFIG, TYPE_BOOTP, IO_SERVER_REQUEST, 0, std::string(1, '\1')).Error,
        0);
    std::uint8_t mac[kMacSize];
    TervoMakeMac(MODEL_VXR4080, kReachableSerial, mac);
    ASSERT_TRUE(discovery::SendBootpFromPeer(world_->veth.Holder(),
                                             vethtest::VethNamespace::kPeerLink,
                                             discovery::BootpRequestFrom(mac, 300)));
    binclient::Event notice;
    ASSERT_TRUE(client.WaitEvent(EVT_DEVICE_FOUND, notice, discovery::kAnswerWaitMs));
    EXPECT_STREQ(Device(notice).Connection, "mac:02:54:56:28:10:92");
    events = BinaryList(client, TYPE_ETHERNET, answer);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Packet.Event, EVT_DHCP_REQUEST);
    EXPECT_STREQ(Device(events[0]).Connection, "mac:02:54:56:28:10:92");
    EXPECT_EQ(Device(events[0]).ListIndex, NO_LIST_INDEX);
    EXPECT_EQ(events[1].Packet.Event, EVT_DEVICE_FOUND);
    EXPECT_EQ(events[2].Packet.Event, EVT_DEVICE_FOUND);
    EXPECT_EQ(client.Request(CMD_CONFIG, TYPE_BOOTP, IO_SERVER_REQUEST, 0, "").Error, 0);

    const binclient::Reply connected = client.Connect("2");
    EXPECT_EQ(connected.Error, 0) << connected.Data;
    const binclient::Reply revision = client.Command("\x12\x16\r");
    EXPECT_NE(revision.Data.find("VXR4080 Rev 2.1.0"), std::string::npos) << revision.Data;
    EXPECT_EQ(client.Disconnect().Error, 0);
}

}  // namespace
