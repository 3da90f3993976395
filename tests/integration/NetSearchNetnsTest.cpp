// The network search against a simulated controller in a second namespace: it is found with
// its address, MAC, serial number and revision, listed as unreachable when ARP fails, its
// pending BOOTP request is withdrawn, and the search says so when it cannot start.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "discovery/CBootpSrv.h"
#include "discovery/DeviceList.h"
#include "discovery/NetSearch.h"
#include "helper/TervoHelper.h"
#include "net/ArpService.h"
#include "net/SocketHandle.h"
#include "net/SocketOps.h"
#include "platform/Clock.h"
#include "support/PrivateNetwork.h"
#include "support/service/ArpResolverScripted.h"
#include "support/VethNamespace.h"

namespace {

// Runs the real network search and checks what it puts in a DeviceList. For the tests that need a
// controller, the fixture joins two namespaces, gives the far interface a MAC derived from the
// serial number, and starts tervo-sim there before the search may begin. Results are read back as
// copies through Records, while the simulator's transcript file and the BOOTP notices show effects
// that the list does not. The last two tests use no simulator, so they see only the search's own
// timing and socket set-up.
constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kSimAddress = "198.18.0.2";
constexpr std::uint32_t kSimSerial = 4242;
constexpr int kStartWaitMs = 10000;

// Gives the colon-separated lower-case form that the namespace set-up takes. Six bytes make 17
// characters and the terminator, which fits the 24-byte buffer.
std::string MacText(const std::uint8_t* mac)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// Copies the records while holding the list's lock, so callers can examine them afterwards without
// the lock and without pointers into the list.
std::vector<DeviceRecord> Records(DeviceList& list)
{
    std::vector<DeviceRecord> records;
    platform::CriticalSectionLock hold(list.Lock());
    for (const DeviceEntry* walk = list.Items().head; walk != nullptr; walk = walk->next)
        records.push_back(walk->Record);
    return records;
}

// A file that does not exist yet gives an empty string, so WaitForFileText can start polling
// before the simulator has written anything.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The file's text once it holds `wanted` (the simulator records in its own time), or as it is
// after kStartWaitMs.
std::string WaitForFileText(const std::string& path, const std::string& wanted)
{
    const std::uint32_t start = platform::TickCount();
    std::string text = ReadFile(path);
    // The unsigned difference stays correct if the tick counter wraps between the two readings.
    while (text.find(wanted) == std::string::npos && platform::TickCount() - start < kStartWaitMs) {
        platform::SleepMs(10);
        text = ReadFile(path);
    }
    return text;
}

// A VXR4080 on kSimAddress in the other namespace; it answers the search as a controller does.
class NetSearchNetns : public testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_NETWORK();
        // The MAC must exist before the interface is created with it; the tests later expect these
        // same bytes in the record and in the BOOTP request.
        TervoMakeMac(MODEL_VXR4080, kSimSerial, mac_);
        std::string why;
        // A skip here leaves SetUp at once, so no simulator is started and transcript_ stays
        // empty.
        if (!veth_.Start(kLocalAddress, MacText(mac_), kSimAddress, why))
            GTEST_SKIP() << "needs two joined network namespaces: " << why;
        // The process id keeps test processes running at the same time from sharing a transcript.
        // Any leftover file of that name is removed, or a wait could be satisfied by old text.
        transcript_ = testing::TempDir() + "netsearch-" + std::to_string(::getpid()) + ".txt";
        std::remove(transcript_.c_str());
        std::vector<std::string> arguments{vethtest::BuildProgram("tervo-sim"),
                                           "--eth",
                                           kSimAddress,
                                           "--model",
                                           "VXR4080",
                                           "--serial",
                                           std::to_string(kSimSerial),
                                           "--event-ports",
                                           "none",
                                           "--transcript",
                                           transcript_};
        // The virtual call reaches a derived fixture's override because SetUp runs after
        // construction is complete.
        if (!AnswersSearch()) arguments.push_back("--no-search");
        sim_ = std::make_unique<vethtest::PeerProgram>(veth_.Holder(), arguments);
        // Waiting for the ready line keeps a test from searching before the simulator has reported
        // that it is up.
        ASSERT_EQ(sim_->ReadOutput(kStartWaitMs, "\n"), "ready\n") << "tervo-sim did not start";
    }
    void TearDown() override
    {
        // The simulator goes first, since it writes the transcript that is then deleted. After a
        // skipped set-up both steps do nothing.
        sim_.reset();
        if (!transcript_.empty()) std::remove(transcript_.c_str());
    }

    virtual bool AnswersSearch() const { return true; }

    // Declared before sim_, whose program is started with this object's holder, so on destruction
    // the namespace outlives the program.
    vethtest::VethNamespace veth_;
    std::unique_ptr<vethtest::PeerProgram> sim_;
    std::string transcript_;
    std::uint8_t mac_[kMacSize] = {};
};

TEST_F(NetSearchNetns, FindsTheControllerWithItsRecordAndClosesTheSearch)
{
    DeviceList list;
    ASSERT_EQ(SearchNetController(list, nullptr), tervo::RESULT_OK);
    const std::vector<DeviceRecord> found = Records(list);
    ASSERT_EQ(found.size(), 1u);
    const DeviceRecord& record = found[0];
    EXPECT_STREQ(record.Connection, "eth:udp:198.18.0.2:-1");
    EXPECT_EQ(record.Type, CONN_ETH_UDP);
    EXPECT_STREQ(record.Address, kSimAddress);
    EXPECT_EQ(0, std::memcmp(record.Mac, mac_, kMacSize));
    EXPECT_EQ(record.Serial, kSimSerial);
    EXPECT_EQ(record.ModelId, MODEL_VXR4080);
    EXPECT_STREQ(record.Model, "VXR4080");
    EXPECT_STREQ(record.Revision, "VXR4080 Rev 2.1.0");

    // The query, then the closing datagram, both through the group.
    const std::string received = WaitForFileText(transcript_, "IHS=>-1\\r");
    // The doubled backslashes match the transcript's printable escapes, not raw control bytes.
    // Waiting for the closing text is enough for both lookups, as the query has to come earlier in
    // the file.
    const std::size_t query = received.find("\\x12\\x16\\r");
    const std::size_t closing = received.find("IHS=>-1\\r");
    EXPECT_NE(query, std::string::npos) << received;
    EXPECT_NE(closing, std::string::npos) << received;
    // The order check needs the two presence checks above: npos is the largest value, so a missing
    // closing datagram would pass this comparison alone.
    EXPECT_LT(query, closing);
}

// The same controller told to stay silent.
class SilentControllerNetns : public NetSearchNetns
{
protected:
    bool AnswersSearch() const override { return false; }
};

// Apart from the added --no-search argument the set-up is unchanged, so an empty list here is due
// to silence. Finding nobody still counts as success.
TEST_F(SilentControllerNetns, ControllerStartedWithNoSearchIsNotFound)
{
    DeviceList list;
    ASSERT_EQ(SearchNetController(list, nullptr), tervo::RESULT_OK);
    EXPECT_TRUE(Records(list).empty());
}

TEST_F(NetSearchNetns, ListsAControllerThatDoesNotAnswerArpAsUnreachable)
{
    platform::ArpResolverScripted arp;
    in_addr local{};
    inet_pton(AF_INET, kLocalAddress, &local);
    // The scripted resolver is given only the local addresses and no answer for the simulator.
    // Both values are in network byte order: inet_pton already stores it that way, while the
    // loopback constant needs htonl.
    arp.SetLocalAddresses({htonl(INADDR_LOOPBACK), local.s_addr});
    platform::ArpResolver* before = SetArpResolver(&arp);

    DeviceList list;
    const TervoError result = SearchNetController(list, nullptr);
    // Restored before the first assertion, because a failed ASSERT returns at once and would leave
    // the global resolver pointing at a destroyed local object.
    SetArpResolver(before);
    ASSERT_EQ(result, tervo::RESULT_OK);
    const std::vector<DeviceRecord> found = Records(list);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0].Connection, "eth:unreachable:198.18.0.2:-1");
    EXPECT_EQ(found[0].Type, CONN_ETH_UNREACHABLE);
    // Without ARP the MAC stays all zero and the serial number unknown, yet the revision checked
    // below is still filled in, because it does not depend on ARP.
    EXPECT_EQ(found[0].Serial, SERIAL_UNKNOWN);
    EXPECT_EQ(0, std::memcmp(found[0].Mac, platform::MacAddress{}.data(), kMacSize));
    EXPECT_STREQ(found[0].Revision, "VXR4080 Rev 2.1.0");
}

TEST_F(NetSearchNetns, WithdrawsTheBootpRequestOfAControllerThatAnswers)
{
    CBootpSrv bootp;
    std::vector<std::pair<std::string, bool>> notices;
    std::mutex lock;
    // The sender records the connection name and the withdrawn flag of each notice. The mutex
    // guards the vector both here and in the checks at the end.
    bootp.SetNoticeSender(
        [&](const RequesterInfo&, const DeviceRecord& request, std::uint32_t, bool withdrawn) {
            std::lock_guard<std::mutex> hold(lock);
            notices.emplace_back(request.Connection, withdrawn);
        });
    RequesterInfo listener;
    std::snprintf(listener.Name, sizeof listener.Name, "cln:tcp:127.0.0.1:40000");
    listener.Id = 2001;
    ASSERT_EQ(bootp.StartServer(listener), tervo::RESULT_OK);

    const std::vector<std::uint8_t> packet(300, 0);
    char connectionId[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac_, connectionId, sizeof connectionId);
    // Plants a pending request under the simulator's own MAC, so that the search has something to
    // match when that controller answers.
    ASSERT_EQ(bootp.UpdateRequest(mac_, packet.data(), 300, 0, connectionId), tervo::RESULT_OK);

    DeviceList list;
    ASSERT_EQ(SearchNetController(list, &bootp), tervo::RESULT_OK);
    EXPECT_EQ(bootp.RequestCount(), 0);
    std::lock_guard<std::mutex> hold(lock);
    // Exactly one notice is expected and it is the withdrawal, so planting the request sent none
    // through this sender.
    ASSERT_EQ(notices.size(), 1u);
    // The last two bytes carry the serial number: 4242 is 0x1092, hence 10:92.
    EXPECT_EQ(notices[0].first, "mac:02:54:56:28:10:92");
    EXPECT_TRUE(notices[0].second);
    bootp.StopServer(listener);
}

TEST(NetSearchAloneNetns, ReturnsEmptyAfterTheQuietTimeWhenNobodyAnswers)
{
    REQUIRE_PRIVATE_NETWORK();
    DeviceList list;
    const std::uint32_t start = platform::TickCount();
    EXPECT_EQ(SearchNetController(list, nullptr), tervo::RESULT_OK);
    // The lower bound shows that the search really listened for the whole quiet time rather than
    // returning early with an empty list.
    EXPECT_GE(platform::TickCount() - start, static_cast<std::uint32_t>(kSearchQuietMs));
    EXPECT_EQ(GetListCount(list), 0);
}

TEST(NetSearchAloneNetns, ASearchThatCannotSetUpItsSocketFailsAndLeavesTheListAlone)
{
    REQUIRE_PRIVATE_NETWORK();
    // Holds the search's fixed local port on the wildcard address. The handle has to stay in scope
    // until the search has returned, or the port would be free again.
    sockets::SocketHandle taken = sockets::OpenSocket(SOCK_DGRAM);
    in_addr any{};
    ASSERT_TRUE(sockets::BindIpv4(taken.Get(), sockets::MakeIpv4Address(any, kSearchLocalPort)));
    DeviceList list;
    DeviceRecord earlier;
    earlier.Type = CONN_ETH_UDP;
    std::snprintf(earlier.Connection, sizeof earlier.Connection, "eth:udp:198.18.0.9:-1");
    ASSERT_EQ(list.Add(earlier), tervo::RESULT_OK);
    EXPECT_LT(SearchNetController(list, nullptr), 0);
    // A count of one shows that the failed search neither cleared the earlier entry nor added
    // another.
    EXPECT_EQ(GetListCount(list), 1);
}

}  // namespace
