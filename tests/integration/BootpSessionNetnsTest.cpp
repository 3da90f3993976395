// CONFIG BOOTP and CONFIG IP through real client sessions: the service in this namespace, a
// controller without an address in a second one joined by a veth pair (the simulator's BOOTP
// client, ISC dhclient with a script of ours, or raw requests), the notices the listening
// sessions get, the assignment, and the listeners that ending sessions leave behind.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BootpPeer.h"
#include "common/DeviceInfoRecord.h"
#include "common/EventCodes.h"
#include "common/InterfaceInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "DiscoverySessions.h"
#include "helper/TervoHelper.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "support/PrivateNetwork.h"
#include "support/service/ShortStopPause.h"
#include "support/TextSession.h"
#include "support/VethNamespace.h"
#include "support/WaitFor.h"

using namespace tervo;
using bootptest::Ip;
using bootptest::ReadFile;

namespace {

constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kPeerAddress = "198.18.0.2";
// The veth peer's own MAC: what dhclient asks with (VXR7040, serial 12345).
constexpr const char* kLinkMac = "02:54:56:24:30:39";
constexpr const char* kLinkConnection = "mac:02:54:56:24:30:39";
// The simulator's BOOTP client asks with its identity's MAC (VXR4080, serial 4242).
constexpr const char* kSimConnection = "mac:02:54:56:28:10:92";
constexpr std::uint32_t kSimSerial = 4242;
constexpr int kWaitMs = 20000;

const std::string kStarting = "Starting BOOTP service for this client\r\n";
const std::string kStopping = "Stopping BOOTP service for this client\r\n";

std::string WithNul(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string ConfigIpData(const std::string& device, const std::string& address)
{
    return device + std::string(1, '\0') + address + std::string(1, '\0');
}

DeviceInfoFields Device(const binclient::Event& event)
{
    DeviceInfoFields fields;
    EXPECT_TRUE(DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(event.Data.data()),
                                 static_cast<int>(event.Data.size()), fields));
    return fields;
}

std::string MacConnection(const std::uint8_t* mac)
{
    char text[32];
    std::snprintf(text, sizeof text, "mac:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", mac[0], mac[1],
                  mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// True when a socket of this test can have the port.
bool PortFree(std::uint16_t port)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in any = testsupport::Ipv4Address("0.0.0.0", port);
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    ::close(probe);
    return bound;
}

bool ServerRunning()
{
    return Globals()->BootpServer().IsRunning();
}

// True while the BOOTP server holds a request of this connection id.
bool Recorded(const char* connectionId)
{
    BootpRequest copy;
    return Globals()->BootpServer().CopyRequest(connectionId, copy);
}

// The service, started once for the program, and a fresh second namespace for each test.
class BootpSessionNetns : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        testsupport::ShortenStopPause();
        if (testsupport::InPrivateNetwork()) started_ = StartTervoService() == 0;
    }
    static void TearDownTestSuite()
    {
        if (started_) StopTervoService();
        started_ = false;
    }
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(started_) << "the service did not start";
        dir_ = std::make_unique<bootptest::ScratchFolder>("bootp-session");
    }
    // The second namespace; the peer link gets peerAddress when one is given.
    bool JoinPeer(const std::string& peerAddress)
    {
        std::string why;
        if (veth_.Start(kLocalAddress, kLinkMac, peerAddress, why)) return true;
        skipWhy_ = "needs two joined network namespaces: " + why;
        return false;
    }
    static binclient::Reply Bootp(binclient::BinaryClient& client, bool on)
    {
        return client.Request(CMD_CONFIG, TYPE_BOOTP, IO_SERVER_REQUEST, 0,
                              on ? std::string(1, '\1') : "");
    }
    static binclient::Reply ConfigIp(binclient::BinaryClient& client, const std::string& device,
                                     const std::string& address)
    {
        return client.Request(CMD_CONFIG, TYPE_IP, IO_SERVER_REQUEST, 0,
                              ConfigIpData(device, address), kWaitMs);
    }
    // The next event of this code within kWaitMs, decoded.
    static bool NextDevice(binclient::BinaryClient& client, TervoEvent code,
                           DeviceInfoFields& fields, binclient::Event& event)
    {
        if (!client.WaitEvent(code, event, kWaitMs)) return false;
        fields = Device(event);
        return true;
    }

    static bool started_;
    vethtest::VethNamespace veth_;
    std::unique_ptr<bootptest::ScratchFolder> dir_;
    std::string skipWhy_;
};

bool BootpSessionNetns::started_ = false;

TEST_F(BootpSessionNetns, TheSimulatorGetsItsAddressThroughABinarySession)
{
    if (!JoinPeer("")) GTEST_SKIP() << skipWhy_;
    binclient::BinaryClient first, second;
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    testsupport::TextSession person;
    ASSERT_TRUE(person.Connected());
    for (binclient::BinaryClient* client : {&first, &second}) {
        const binclient::Reply on = Bootp(*client, true);
        EXPECT_EQ(on.Error, 0);
        EXPECT_EQ(on.Data, WithNul(kStarting));
    }
    EXPECT_EQ(person.Ask("BOOTP ON\r"), kStarting + "] ");
    EXPECT_TRUE(ServerRunning());

    // The interfaces it listens on; the address value travels last octet first.
    binclient::Reply nic = first.Request(CMD_LIST, TYPE_NIC, IO_SERVER_REQUEST, 0, "");
    EXPECT_EQ(nic.Error, 0);
    EXPECT_EQ(nic.Data, "");
    bool listed = false;
    for (const binclient::Event& event : discovery::DrainEvents(first)) {
        ASSERT_EQ(event.Packet.Event, EVT_NET_INTERFACE);
        InterfaceInfoFields fields;
        ASSERT_TRUE(DecodeInterfaceInfo(reinterpret_cast<const std::uint8_t*>(event.Data.data()),
                                        static_cast<int>(event.Data.size()), fields));
        if (std::string(fields.AddressText) != kLocalAddress) continue;
        listed = true;
        EXPECT_EQ(event.Data.substr(0, 5), std::string("\x84\x01\x00\x12\xC6", 5));
        EXPECT_STREQ(fields.NetMask, "255.255.255.0");
        EXPECT_STREQ(fields.Broadcast, "198.18.0.255");
    }
    EXPECT_TRUE(listed);

    const std::string transcript = dir_->File("transcript.txt");
    vethtest::PeerProgram sim(veth_.Holder(),
                              {vethtest::BuildProgram("tervo-sim"), "--bootp",
                               vethtest::VethNamespace::kPeerLink, "--model", "VXR4080", "--serial",
                               std::to_string(kSimSerial), "--event-ports", "none", "--transcript",
                               transcript});
    ASSERT_TRUE(sim.Started());
    // Every listener hears of the request: the binary ones as an event with a LIST number...
    for (binclient::BinaryClient* client : {&first, &second}) {
        DeviceInfoFields request;
        binclient::Event event;
        ASSERT_TRUE(NextDevice(*client, EVT_DEVICE_FOUND, request, event)) << "no BOOTP notice";
        EXPECT_EQ(event.Packet.SenderId, 0);
        EXPECT_EQ(request.ListIndex, 1);
        EXPECT_STREQ(request.Connection, kSimConnection);
        EXPECT_EQ(request.ModelId, MODEL_VXR4080);
        EXPECT_STREQ(request.Model, "VXR4080");
        EXPECT_EQ(request.Serial, kSimSerial);
        EXPECT_EQ(request.InterfaceAddress, Ip(kLocalAddress));
    }
    // ...the person as a line, with the interface as the system's address value.
    char line[160];
    std::snprintf(line, sizeof line, "\r\n01 DHCP 02:54:56:28:10:92 %s 0x%8.8X VXR4080 4242\r\n",
                  kSimConnection, Ip(kLocalAddress));
    EXPECT_EQ(person.ReadUntil(line), line);

    // A listener that leaves hears nothing more (its event socket is kept to see that).
    int secondEvents = ::dup(second.EventSocket());
    const binclient::Reply off = Bootp(second, false);
    EXPECT_EQ(off.Error, 0);
    EXPECT_EQ(off.Data, WithNul(kStopping));

    const binclient::Reply assigned = ConfigIp(first, "1", "198.18.0.50");
    EXPECT_EQ(assigned.Error, 0);
    EXPECT_EQ(assigned.Data, WithNul("Assigning IP result: Success(0)\r\n"));
    EXPECT_EQ(sim.ReadOutput(kWaitMs, "\n"), "ready\n");
    ASSERT_NO_FATAL_FAILURE(bootptest::ExpectSavedThenReleased(transcript, kWaitMs));

    // The served request is withdrawn from the remaining binary listener, and gone.
    DeviceInfoFields withdrawn;
    binclient::Event event;
    ASSERT_TRUE(NextDevice(first, EVT_DHCP_REQUEST, withdrawn, event));
    EXPECT_EQ(withdrawn.ListIndex, NO_LIST_INDEX);
    EXPECT_STREQ(withdrawn.Connection, kSimConnection);
    // Retries of the request, sent while the assignment was under way, do not bring it back.
    // The session drops the request just after it has told the listeners: that is waited for.
    EXPECT_TRUE(testsupport::WaitFor([] { return !Recorded(kSimConnection); }, kWaitMs))
        << "the served request is still recorded, or recorded again";
    EXPECT_FALSE(testsupport::Readable(secondEvents, 300)) << "a listener that left was told";
    ::close(secondEvents);
    EXPECT_EQ(person.ReadQuiet(300), "");

    EXPECT_EQ(person.Ask("BOOTP OFF\r"), kStopping + "] ");
    EXPECT_TRUE(ServerRunning());
    EXPECT_EQ(Bootp(first, false).Error, 0);
    EXPECT_FALSE(ServerRunning());
}

TEST_F(BootpSessionNetns, DhclientBindsTheAddressAPersonGivesIt)
{
    if (!JoinPeer("")) GTEST_SKIP() << skipWhy_;
    binclient::BinaryClient watcher;
    ASSERT_TRUE(watcher.Open());
    ASSERT_EQ(Bootp(watcher, true).Error, 0);
    testsupport::TextSession person;
    ASSERT_TRUE(person.Connected());
    EXPECT_EQ(person.Ask("BOOTP ON\r"), kStarting + "] ");

    vethtest::PeerProgram dhclient(veth_.Holder(), bootptest::DhclientCommand(*dir_));
    ASSERT_TRUE(dhclient.Started());

    DeviceInfoFields request;
    binclient::Event event;
    ASSERT_TRUE(NextDevice(watcher, EVT_DEVICE_FOUND, request, event))
        << "no BOOTP notice of dhclient";
    EXPECT_STREQ(request.Connection, kLinkConnection);
    EXPECT_EQ(request.ModelId, MODEL_VXR7040);
    EXPECT_EQ(request.Serial, 12345u);
    char line[160];
    std::snprintf(line, sizeof line, "\r\n01 DHCP %s %s 0x%8.8X VXR7040 12345\r\n",
                  "02:54:56:24:30:39", kLinkConnection, Ip(kLocalAddress));
    EXPECT_EQ(person.ReadUntil(line), line);

    EXPECT_EQ(
        person.Ask("CONFIG IP 1 198.18.0.60\r", kWaitMs),
        "Assigning device mac:02:54:56:24:30:39 with IP Address 198.18.0.60 on interface 198.18.0.1\r\n"
        "Assigning IP result: Success(0)\r\n] ");
    const std::string bound = bootptest::DhclientBoundFile(*dir_);
    EXPECT_TRUE(bootptest::FileHolds(bound, "BOUND 198.18.0.60", kWaitMs)) << ReadFile(bound);
    DeviceInfoFields withdrawn;
    ASSERT_TRUE(NextDevice(watcher, EVT_DHCP_REQUEST, withdrawn, event));
    EXPECT_STREQ(withdrawn.Connection, kLinkConnection);
    EXPECT_EQ(Bootp(watcher, false).Error, 0);
    EXPECT_EQ(person.Ask("BOOTP OFF\r"), kStopping + "] ");
    EXPECT_FALSE(ServerRunning());
}

// Ending a session is leaving the BOOTP listeners: the last one to go stops the server, and
// a session gone is never told of a request.
TEST_F(BootpSessionNetns, SessionsThatEndLeaveTheListeners)
{
    if (!JoinPeer("")) GTEST_SKIP() << skipWhy_;
    // The last listener's off lets go of port 67 before it is answered, however soon after
    // the start it comes, so that the next on finds the port free.
    {
        binclient::BinaryClient quick;
        ASSERT_TRUE(quick.Open());
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(Bootp(quick, true).Error, 0);
            EXPECT_EQ(Bootp(quick, false).Error, 0);
            EXPECT_FALSE(ServerRunning());
            EXPECT_TRUE(PortFree(kBootpServerPort));
        }
    }
    auto first = std::make_unique<binclient::BinaryClient>();
    auto second = std::make_unique<binclient::BinaryClient>();
    ASSERT_TRUE(first->Open());
    ASSERT_TRUE(second->Open());
    ASSERT_EQ(Bootp(*first, true).Error, 0);
    ASSERT_EQ(Bootp(*second, true).Error, 0);
    auto person = std::make_unique<testsupport::TextSession>();
    EXPECT_EQ(person->Ask("BOOTP ON\r"), kStarting + "] ");

    // The second client goes without a word; its event socket is kept to see what still comes.
    const int secondEvents = ::dup(second->EventSocket());
    const std::int32_t sessionsBefore = Globals()->ClientRegistry().GetClientCount();
    second.reset();
    person.reset();
    // A session leaves the listeners before it leaves the registry: once both have gone from
    // the registry, neither may hear of the request below.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Globals()->ClientRegistry().GetClientCount() <= sessionsBefore - 2; },
        kWaitMs));
    std::uint8_t mac[kMacSize];
    TervoMakeMac(MODEL_VXR2040, 5, mac);
    ASSERT_TRUE(discovery::SendBootpFromPeer(veth_.Holder(), vethtest::VethNamespace::kPeerLink,
                                             discovery::BootpRequestFrom(mac, 300)));
    binclient::Event event;
    DeviceInfoFields request;
    ASSERT_TRUE(NextDevice(*first, EVT_DEVICE_FOUND, request, event));
    EXPECT_FALSE(testsupport::Readable(secondEvents, 300)) << "a session gone was told";
    ::close(secondEvents);
    EXPECT_TRUE(ServerRunning());

    // Unanswered and not repeated, the request is dropped on the watchdog's 15th tick and
    // withdrawn from the listener that is left (the ticks are given here, not waited for).
    for (std::uint32_t tick = 0; tick < BOOTP_IDLE_TICKS; ++tick)
        Globals()->BootpServer().OnWatchdogTick();
    ASSERT_TRUE(NextDevice(*first, EVT_DHCP_REQUEST, request, event));
    EXPECT_EQ(request.Connection, MacConnection(mac));
    EXPECT_EQ(request.ListIndex, NO_LIST_INDEX);

    // The last listener ends: the server stops, and port 67 is free again. The session's end
    // stops the thread and then closes the sockets: both are waited for.
    first.reset();
    EXPECT_TRUE(testsupport::WaitFor([] { return !ServerRunning(); }, kWaitMs));
    EXPECT_TRUE(testsupport::WaitFor([] { return PortFree(kBootpServerPort); }, kWaitMs));
}

TEST_F(BootpSessionNetns, RefusedAssignmentsAndStartsAnswerWithTheirCodes)
{
    if (!JoinPeer(kPeerAddress)) GTEST_SKIP() << skipWhy_;
    binclient::BinaryClient client;
    ASSERT_TRUE(client.Open());

    // With port 67 taken the server would hear nothing: the start says that it failed.
    {
        const int taken = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any = testsupport::Ipv4Address("0.0.0.0", 67);
        ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        const binclient::Reply refused = Bootp(client, true);
        ::close(taken);
        EXPECT_LT(refused.Error, 0);
        EXPECT_EQ(refused.Data.find("Failed to start BOOTP service for this client: "), 0u)
            << refused.Data;
        EXPECT_NE(refused.Data.find("(" + std::to_string(refused.Error) + ")\r\n"),
                  std::string::npos)
            << refused.Data;
        EXPECT_FALSE(ServerRunning());
    }
    ASSERT_EQ(Bootp(client, true).Error, 0);

    // Three controllers ask: one that will find its address taken, one whose request is too
    // long to answer, and one that never takes the address it is given.
    std::uint8_t taken[kMacSize], large[kMacSize], silent[kMacSize];
    TervoMakeMac(MODEL_VXR2040, 1, taken);
    TervoMakeMac(MODEL_VXR2040, 2, large);
    TervoMakeMac(MODEL_VXR2040, 3, silent);
    const std::pair<const std::uint8_t*, std::size_t> requests[] = {
        {taken, 300}, {large, 548}, {silent, 300}};
    for (const auto& request : requests)
        ASSERT_TRUE(discovery::SendBootpFromPeer(
            veth_.Holder(), vethtest::VethNamespace::kPeerLink,
            discovery::BootpRequestFrom(request.first, request.second)));
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        DeviceInfoFields request;
        binclient::Event event;
        ASSERT_TRUE(NextDevice(client, EVT_DEVICE_FOUND, request, event));
        names.push_back(request.Connection);
    }
    const std::string takenId = MacConnection(taken);
    const std::string largeId = MacConnection(large);
    const std::string silentId = MacConnection(silent);
    EXPECT_EQ(names, (std::vector<std::string>{takenId, largeId, silentId}));

    struct Case {
        std::string Device;
        std::string Address;
        TervoError Expected;
        std::string Text;
    };
    const std::string result = "Assigning IP result: ";
    const Case cases[] = {
        {"99", "198.18.0.70", ERR_NO_DATA, "Failed to obtain Connection ID due to -203\r\n"},
        // One refused address shows the session's answer; BootpAddressCheckTest has the table.
        {takenId, "224.0.0.9", ERR_INVALID_ARGUMENT, "Invalid IP Address 224.0.0.9\r\n"},
        {"mac:02:54:56:00:00:09", "198.18.0.70", ERR_NO_DATA,
         result + "No data available(-203)\r\n"},
        {takenId, kPeerAddress, ERR_IP_EXISTS,
         result + "IP address already exist in network(-509)\r\n"},
        {largeId, "198.18.0.72", ERR_BUFFER_TOO_SMALL,
         result + "Insufficient buffer space(-101)\r\n"},
        {silentId, "198.18.0.73", ERR_IP_NOT_FOUND,
         result + "Unable to locate device IP address(-510)\r\n"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.Device + " " + item.Address);
        const binclient::Reply reply = ConfigIp(client, item.Device, item.Address);
        EXPECT_EQ(reply.Error, item.Expected);
        EXPECT_EQ(reply.Data, WithNul(item.Text));
    }
    // Whatever its result, an assignment tried withdraws the request from the listeners.
    std::vector<std::string> withdrawn;
    for (const binclient::Event& event : discovery::DrainEvents(client)) {
        EXPECT_EQ(event.Packet.Event, EVT_DHCP_REQUEST);
        withdrawn.push_back(Device(event).Connection);
    }
    EXPECT_EQ(withdrawn, (std::vector<std::string>{takenId, largeId, silentId}));
    for (const std::string& name : names)
        EXPECT_TRUE(testsupport::WaitFor([&] { return !Recorded(name.c_str()); }, kWaitMs)) << name;
    EXPECT_EQ(Bootp(client, false).Error, 0);
}

}  // namespace
