// The BOOTP server on real links: a controller in a second namespace (the simulator's BOOTP
// client, or ISC dhclient with a script of ours) asks for an address, every listener hears of
// it, the assignment reaches the controller, which then receives "BN\r" and "IHS=>-1\r"; the
// assignments and starts that must be refused are refused with their codes.

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BootpPeer.h"
#include "common/ResultCodes.h"
#include "discovery/CBootpSrv.h"
#include "helper/TervoHelper.h"
#include "net/SocketHandle.h"
#include "net/SocketOps.h"
#include "support/PrivateNetwork.h"
#include "support/VethNamespace.h"
#include "support/WaitFor.h"

namespace {

using bootptest::Ip;
using bootptest::ReadFile;

// Runs a CBootpSrv inside the test process and judges it by its return codes, the notices it sends
// to one listener and what the peer programs report. Each test calls Start first, which joins the
// namespaces, registers the listener and makes the scratch folder, and leaves at once if that
// skipped. The sender callback stores notices under a mutex while the test polls copies of them.
// Two tests put a real client on the peer link; the last one feeds requests straight into the
// server with UpdateRequest.
constexpr const char* kLocalAddress = "198.18.0.1";
constexpr const char* kPeerAddress = "198.18.0.2";
// The serial is readable in the last two bytes: 30:39 is 0x3039, which is 12345.
constexpr const char* kControllerMac = "02:54:56:24:30:39";  // VXR7040, serial 12345
constexpr const char* kConnectionId = "mac:02:54:56:24:30:39";
constexpr int kWaitMs = 20000;

struct Notice {
    std::string Connection;
    std::uint8_t ModelId = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Interface = 0;
    bool Withdrawn = false;
};

// A started server with one listener whose notices are kept, and the second namespace.
class BootpNetns : public testing::Test
{
protected:
    // Called by the tests rather than from SetUp because each chooses the peer's address: empty
    // for a client that has yet to get one, kPeerAddress where an address must already be in use.
    // GTEST_SKIP returns from this function only, hence the IsSkipped() check after each call.
    void Start(const std::string& peerAddress)
    {
        REQUIRE_PRIVATE_NETWORK();
        std::string why;
        if (!veth_.Start(kLocalAddress, kControllerMac, peerAddress, why))
            GTEST_SKIP() << "needs two joined network namespaces: " << why;
        // Set before the server starts, so that even the first request heard is recorded.
        server_.SetNoticeSender([this](const RequesterInfo&, const DeviceRecord& request,
                                       std::uint32_t interfaceAddress, bool withdrawn) {
            std::lock_guard<std::mutex> hold(lock_);
            notices_.push_back(
                {request.Connection, request.ModelId, request.Serial, interfaceAddress, withdrawn});
        });
        std::snprintf(listener_.Name, sizeof listener_.Name, "cln:tcp:127.0.0.1:40000");
        listener_.Id = 2001;
        ASSERT_EQ(server_.StartServer(listener_), tervo::RESULT_OK);
        dir_ = std::make_unique<bootptest::ScratchFolder>("bootp");
    }
    // Stops the server while the members still exist: lock_ and notices_, which the callback uses,
    // are declared after server_ and so are destroyed before it.
    void TearDown() override { server_.StopServer(listener_); }
    // Hands out a copy, so that callers can look at it without holding the lock against the
    // callback.
    std::vector<Notice> Notices()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return notices_;
    }
    bool HeardRequest()
    {
        return testsupport::WaitFor([this] { return !Notices().empty(); }, kWaitMs);
    }
    void ExpectRequestNotice()
    {
        // The first notice is the one checked, however many follow; at() throws on an empty list,
        // so HeardRequest() must have succeeded before.
        const Notice notice = Notices().at(0);
        EXPECT_EQ(notice.Connection, kConnectionId);
        EXPECT_EQ(notice.ModelId, MODEL_VXR7040);
        EXPECT_EQ(notice.Serial, 12345u);
        EXPECT_EQ(notice.Interface, Ip(kLocalAddress));
        EXPECT_FALSE(notice.Withdrawn);
    }

    vethtest::VethNamespace veth_;
    CBootpSrv server_;
    RequesterInfo listener_;
    std::mutex lock_;
    std::vector<Notice> notices_;
    std::unique_ptr<bootptest::ScratchFolder> dir_;
};

TEST_F(BootpNetns, TheSimulatorsClientGetsItsAddressAndTheCommandsToKeepIt)
{
    Start("");
    if (IsSkipped()) return;
    BootpInterfaceEntry entries[8];
    const int count = server_.GetInterfaceList(entries, 8);
    // The host may have other interfaces, which the loop passes over. Without this flag a missing
    // veth entry would go unnoticed, as the expectations inside would never run.
    bool listed = false;
    for (int i = 0; i < count; ++i) {
        if (entries[i].Address != Ip(kLocalAddress)) continue;
        listed = true;
        EXPECT_STREQ(entries[i].AddressText, kLocalAddress);
        EXPECT_STREQ(entries[i].Netmask, "255.255.255.0");
        EXPECT_STREQ(entries[i].Broadcast, "198.18.0.255");
    }
    EXPECT_TRUE(listed);

    const std::string transcript = dir_->File("transcript.txt");
    // No model or serial is given here, so the simulator must ask with its default identity, the
    // one ExpectRequestNotice() checks.
    vethtest::PeerProgram sim(veth_.Holder(), {vethtest::BuildProgram("tervo-sim"), "--bootp",
                                               vethtest::VethNamespace::kPeerLink, "--event-ports",
                                               "none", "--transcript", transcript});
    ASSERT_TRUE(HeardRequest()) << "no BOOTP request from the simulator";
    ExpectRequestNotice();

    EXPECT_EQ(server_.ReplyRequestViaConnId(kConnectionId, "198.18.0.50"), tervo::RESULT_OK);
    EXPECT_EQ(sim.ReadOutput(kWaitMs, "\n"), "ready\n");
    ASSERT_NO_FATAL_FAILURE(bootptest::ExpectSavedThenReleased(transcript, kWaitMs));
}

TEST_F(BootpNetns, DhclientIsHeardAndBindsTheAssignedAddress)
{
    Start("");
    if (IsSkipped()) return;
    // dhclient asks with the peer link's own MAC, which Start set to kControllerMac; the same
    // notice is therefore expected as from the simulator.
    vethtest::PeerProgram dhclient(veth_.Holder(), bootptest::DhclientCommand(*dir_));
    ASSERT_TRUE(dhclient.Started());
    ASSERT_TRUE(HeardRequest()) << "no BOOTP request from dhclient";
    ExpectRequestNotice();

    EXPECT_EQ(server_.ReplyRequestViaConnId(kConnectionId, "198.18.0.60"), tervo::RESULT_OK);
    // The client's side of the result: its script writes this line when dhclient reports the lease
    // as bound.
    const std::string bound = bootptest::DhclientBoundFile(*dir_);
    EXPECT_TRUE(bootptest::FileHolds(bound, "BOUND 198.18.0.60", kWaitMs)) << ReadFile(bound);
}

TEST_F(BootpNetns, RefusedAssignmentsAndStartsAnswerWithTheirCodes)
{
    Start(kPeerAddress);
    if (IsSkipped()) return;
    std::uint8_t mac[kMacSize];
    TervoMakeMac(MODEL_VXR7040, 12345, mac);
    std::uint8_t other[kMacSize];
    TervoMakeMac(MODEL_VXR2040, 7, other);
    std::uint8_t large[kMacSize];
    TervoMakeMac(MODEL_VXR4080, 8, large);
    // The packets stay all zero, since the MAC and connection id are passed beside them; here only
    // the length differs, 300 bytes against 548 for the one too long to answer.
    std::vector<std::uint8_t> packet(300, 0);
    std::vector<std::uint8_t> oversized(548, 0);
    char id[kBootpConnectionIdSize], otherId[kBootpConnectionIdSize],
        largeId[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac, id, sizeof id);
    MakeBootpConnectionId(other, otherId, sizeof otherId);
    MakeBootpConnectionId(large, largeId, sizeof largeId);
    ASSERT_EQ(server_.UpdateRequest(mac, packet.data(), 300, Ip(kLocalAddress), id),
              tervo::RESULT_OK);
    // Heard on an interface the server has no socket for.
    ASSERT_EQ(server_.UpdateRequest(other, packet.data(), 300, Ip("203.0.113.1"), otherId),
              tervo::RESULT_OK);
    ASSERT_EQ(server_.UpdateRequest(large, oversized.data(), 548, Ip(kLocalAddress), largeId),
              tervo::RESULT_OK);

    struct Case {
        const char* ConnectionId;
        const char* Address;
        TervoError Expected;
        const char* Why;
    };
    // Four rows share id, so a refusal must leave the request recorded: were it dropped after
    // "address in use", the last row would give ERR_NO_DATA, like the unknown id. That last row
    // gets as far as waiting for the address, and fails because no client stands behind the
    // made-up MAC.
    const Case cases[] = {
        // The address check's own table is BootpAddressCheckTest; here the addresses that need
        // this network.
        {id, "198.18.0.255", tervo::ERR_INVALID_ARGUMENT, "broadcast of a local network"},
        {id, kLocalAddress, tervo::ERR_INVALID_ARGUMENT, "the host's own address"},
        {"mac:02:54:56:00:00:01", "198.18.0.70", tervo::ERR_NO_DATA, "no such request"},
        {id, kPeerAddress, tervo::ERR_IP_EXISTS, "address in use"},
        {otherId, "198.18.0.71", tervo::ERR_NETWORK_SUBSYSTEM,
         "no socket on the request's interface"},
        {largeId, "198.18.0.72", tervo::ERR_BUFFER_TOO_SMALL, "request too long to answer"},
        {id, "198.18.0.73", tervo::ERR_IP_NOT_FOUND, "nobody took the address"},
    };
    for (const Case& item : cases)
        EXPECT_EQ(server_.ReplyRequestViaConnId(item.ConnectionId, item.Address), item.Expected)
            << item.Why;

    // A second server cannot have port 67: its start fails, it does not run and keeps no listener.
    CBootpSrv second;
    // server_ is still running and holds the port, which is what makes this start fail; any
    // negative code will do.
    RequesterInfo other2 = listener_;
    EXPECT_LT(second.StartServer(other2), 0) << "port 67 taken";
    EXPECT_FALSE(second.IsRunning());
    EXPECT_EQ(second.InterfaceCount(), 0);
}

}  // namespace
