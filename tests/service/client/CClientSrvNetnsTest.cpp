// The client server of the running service, in a network namespace of its own: the listeners
// on 127.0.0.1:8000 and :8002, the registration datagram and its answers, the pause after a
// refused registration, and the stop that closes every session.

#include <dirent.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/CClient.h"
#include "client/CDBClient.h"
#include "common/TervoProtocol.h"
#include "device/CDBConnection.h"
#include "include/TervoSrv.h"
#include "ServiceGlobals.h"
#include "support/PrivateNetwork.h"
#include "support/service/SessionTestSockets.h"
#include "support/service/ShortStopPause.h"
#include "support/service/StandInIoThread.h"
#include "support/TcpPeer.h"
#include "support/WaitFor.h"

namespace {

using namespace sessiontest;
using testsupport::TcpPeer;
using testsupport::WaitFor;

constexpr std::uint16_t kSessionPort = tervo::CLIENT_TCP_PORT;
constexpr std::uint16_t kEventPort = tervo::CLIENT_EVENT_PORT;
constexpr int kAnswerWaitMs = 3000;
// Long enough that an answer held back by the listener's pause would have come.
constexpr int kPausedWaitMs = 1500;

// Counts this process's threads: /proc/self/task holds one directory per thread, and the names
// starting with a dot are skipped. When the directory cannot be opened the count stays 0.
int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(tasks);
    }
    return count;
}

// Builds the 12 bytes expected back from the event port, with error, event and id each high byte
// first. The error goes through an unsigned 16-bit cast, so a negative code keeps its two's
// complement bits: -200 is 0xFF38 and gives FF 38. Event 0x041F gives 04 1F, and id 4999 (0x1387)
// gives 13 87.
std::vector<std::uint8_t> Answer(std::uint16_t event, TervoError error, TervoId id)
{
    return {0xC5,
            2,
            static_cast<std::uint8_t>(static_cast<std::uint16_t>(error) >> 8),
            static_cast<std::uint8_t>(static_cast<std::uint16_t>(error) & 0xFF),
            static_cast<std::uint8_t>(event >> 8),
            static_cast<std::uint8_t>(event & 0xFF),
            0,
            0,
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id & 0xFF),
            0,
            0};
}

// The result of sendto is not checked here, so a datagram that could not be sent shows up only as
// a missing answer in the caller's ReceiveDatagram.
void SendTo(const Fd& socket, const std::string& bytes, const char* ip = "127.0.0.1",
            std::uint16_t port = kEventPort)
{
    const sockaddr_in address = Ipv4Address(ip, port);
    ::sendto(socket.Get(), bytes.data(), bytes.size(), 0,
             reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// True once the stream has brought text ending in tail.
bool ReceiveUntil(TcpPeer& peer, const std::string& tail)
{
    const std::string received = peer.ReadUntil(tail, kAnswerWaitMs);
    // The length is compared first because the subtraction is unsigned: with less text than tail
    // it would wrap, and compare would throw for a position past the end.
    return received.size() >= tail.size() &&
           received.compare(received.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs each test against a service started in SetUp and stopped in TearDown. The service's state
// is reached through Globals(), so a test that stops the service itself starts it again before it
// ends.
class ClientServer : public testing::Test
{
protected:
    void SetUp() override
    {
        // A first thread makes a sanitizer start its own helper thread now, not during the test.
        std::thread([] {}).join();
        // Taken before the service starts, so that TearDown can tell the service's threads from
        // those that were already there.
        threadsBefore_ = ThreadCount();
        // Set before the start, so the procedure is in place before a test's client can ask for a
        // device connection.
        Globals()->ConnectionRegistry().SetIoThreadProcedure(standin::ProcStandInIo);
        testsupport::ShortenStopPause();
        StartTervoService();
    }

    void TearDown() override
    {
        StopTervoService();
        EXPECT_EQ(0, Registry().GetClientCount());
        // At most, not exactly, the earlier number: a thread counted in SetUp may have ended
        // since, and only a surplus is a failure.
        EXPECT_LE(ThreadCount(), threadsBefore_) << "a thread outlived the service";
    }

    CDBClient& Registry() { return Globals()->ClientRegistry(); }

    // Connects a client and returns its session's id (0 when none appeared).
    TervoId Connect(TcpPeer& client)
    {
        // The new session is found by difference: ids listed now are ruled out later, including
        // those of sessions still on their way out. With 1200 listed before and 1200 and 1201
        // after, the result is 1201. This holds only while one client connects at a time.
        std::vector<TervoId> before;
        Registry().ForEachClient([&](CClient& session) { before.push_back(session.GetId()); });
        client = TcpPeer("127.0.0.1", kSessionPort);
        TervoId id = 0;
        // The kernel can complete the connect before the service has accepted it and made a
        // session, so the registry is polled until a new id shows up.
        WaitFor([&] {
            Registry().ForEachClient([&](CClient& session) {
                const TervoId candidate = session.GetId();
                if (std::find(before.begin(), before.end(), candidate) == before.end())
                    id = candidate;
            });
            return id != 0;
        });
        return id;
    }

    bool HasEventAddress(TervoId id)
    {
        // Stays false when no session has this id, so false means either no such session or one
        // without an event address.
        bool has = false;
        Registry().UseClient(id, [&](CClient& session) {
            char ip[64];
            std::int32_t port = 0;
            has = session.GetEventAddress(ip, sizeof ip, port);
        });
        return has;
    }

    int threadsBefore_ = 0;
};

TEST_F(ClientServer, ListensOnTheLoopbackAddressOnly)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer local("127.0.0.1", kSessionPort);
    EXPECT_TRUE(local.Connected());
    TcpPeer other("127.0.0.2", kSessionPort);
    EXPECT_FALSE(other.Connected()) << "127.0.0.2 is this host too, but not the listener's address";

    CUdpSrvCore& events = Globals()->ClientServer().EventSocket();
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // A UDP socket has no connection to refuse, so the kernel is asked which address and port it
    // is bound to.
    ASSERT_EQ(0, ::getsockname(events.Socket(), reinterpret_cast<sockaddr*>(&bound), &length));
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &bound.sin_addr, ip, sizeof ip);
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(kEventPort, ntohs(bound.sin_port));
}

TEST_F(ClientServer, RegistrationIsAnsweredAndARefusalPausesTheListener)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer client;
    const TervoId id = Connect(client);
    ASSERT_NE(0, id);
    const std::string digits = std::to_string(id);
    Fd first = BindUdp();
    Fd second = BindUdp();

    SendTo(first, digits);
    EXPECT_EQ(Answer(0x0410, 0, id), ReceiveDatagram(first, kAnswerWaitMs));
    EXPECT_TRUE(HasEventAddress(id));

    // Registering again moves the events: the old address hears of it first.
    SendTo(second, digits);
    // The same event code as a refusal, told apart by the error: 0 here, -200 for a registration
    // that is turned down.
    EXPECT_EQ(Answer(0x041F, 0, id), ReceiveDatagram(first, kAnswerWaitMs));
    EXPECT_EQ(Answer(0x0410, 0, id), ReceiveDatagram(second, kAnswerWaitMs));

    // With a single client connected, the neighbouring id belongs to no session. Id 4999 takes
    // 4998 instead, so the number never goes above 4999.
    const TervoId unknown = id == 4999 ? 4998 : static_cast<TervoId>(id + 1);
    SendTo(first, std::to_string(unknown));
    EXPECT_EQ(Answer(0x041F, -200, unknown), ReceiveDatagram(first, kAnswerWaitMs));

    // The same datagram was answered at the start of the test, so silence now comes from the pause
    // and not from its content.
    SendTo(first, digits);
    EXPECT_TRUE(ReceiveDatagram(first, kPausedWaitMs).empty())
        << "after a refusal the listener takes nothing for a while";
}

TEST_F(ClientServer, RegistrationFromAnotherAddressIsRefused)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer client;
    const TervoId id = Connect(client);
    ASSERT_NE(0, id);
    Fd stranger = BindUdp("127.0.0.2");
    SendTo(stranger, std::to_string(id));
    EXPECT_EQ(Answer(0x041F, -200, id), ReceiveDatagram(stranger, kAnswerWaitMs));
    EXPECT_FALSE(HasEventAddress(id));
}

TEST_F(ClientServer, DatagramsOfAnotherLengthGetNoAnswerAndPauseTheListener)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer client;
    const TervoId id = Connect(client);
    ASSERT_NE(0, id);
    // One text is shorter than a session id and the other far longer.
    for (const std::string& wrong : {std::string("200"), std::string(1500, '2')}) {
        SCOPED_TRACE(wrong.size());
        Fd sender = BindUdp();
        SendTo(sender, wrong);
        // A valid registration right behind the wrong one: a listener still reading would answer
        // it with 0x0410, so one empty wait covers both datagrams.
        SendTo(sender, std::to_string(id));
        EXPECT_TRUE(ReceiveDatagram(sender, kPausedWaitMs).empty());
        EXPECT_FALSE(HasEventAddress(id));
        // Only a stop ends the pause.
        StopTervoService();
        testsupport::ShortenStopPause();
        StartTervoService();
        // The stop ended the old session; its end is awaited on this peer before Connect replaces
        // the peer with a new one.
        ASSERT_TRUE(client.WaitEnd(kAnswerWaitMs));
        const TervoId next = Connect(client);
        ASSERT_NE(0, next);
        SendTo(sender, std::to_string(next));
        EXPECT_EQ(Answer(0x0410, 0, next), ReceiveDatagram(sender, kAnswerWaitMs));
    }
}

TEST_F(ClientServer, StopClosesEveryConnectedSession)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer text;
    TcpPeer attached;
    ASSERT_NE(0, Connect(text));
    ASSERT_NE(0, Connect(attached));
    const std::string connect = "connect eth:tcp:10.0.0.5:23\r";
    ASSERT_TRUE(attached.Send(connect));
    EXPECT_TRUE(ReceiveUntil(attached, "Connected to eth:tcp:10.0.0.5:23\r\n] "));
    // Two sessions but one connection: only the attached client asked for a device.
    EXPECT_EQ(1, Globals()->ConnectionRegistry().GetConnectionCount());

    // The stop with its real pause, during which the watchdog deletes the ended sessions.
    SetStopPauseMs(kStopPauseMs);
    StopTervoService();
    EXPECT_TRUE(text.WaitEnd(kAnswerWaitMs));
    EXPECT_TRUE(attached.WaitEnd(kAnswerWaitMs));
    EXPECT_EQ(0, Registry().GetClientCount());
    EXPECT_EQ(0, Registry().GetDeletionCount()) << "the watchdog deleted them during the stop";
    EXPECT_EQ(0, Globals()->ConnectionRegistry().GetConnectionCount());
    testsupport::ShortenStopPause();
    StartTervoService();  // TearDown stops it again
}

TEST_F(ClientServer, AnEndedSessionClosesItsConnectionBeforeTheWatchdogDeletesIt)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer text;
    ASSERT_NE(0, Connect(text));
    // A stop too short for a watchdog tick: the session is ended but not yet deleted.
    StopTervoService();
    // Checked before the restart, while no newly started watchdog can have deleted the session and
    // closed its socket that way.
    EXPECT_TRUE(text.WaitEnd(kAnswerWaitMs));
    StartTervoService();  // TearDown stops it again
}

TEST_F(ClientServer, ClosedClientsSessionIsDeletedByTheWatchdog)
{
    REQUIRE_PRIVATE_NETWORK();
    TcpPeer client;
    const TervoId id = Connect(client);
    ASSERT_NE(0, id);
    client.Close();
    // Without a callback UseClient serves as a lookup, false once the id is gone. This wait has to
    // come first: the deletion count can also be 0 before the session has ended, so the next wait
    // alone could pass at once.
    EXPECT_TRUE(WaitFor([&] { return !Registry().UseClient(id, nullptr); }));
    EXPECT_TRUE(WaitFor([&] { return Registry().GetDeletionCount() == 0; }));
}

}  // namespace
