// The client registry: ids, look-ups, reply routing, event registration and events, and the
// watchdog's deletion of ended sessions. It is the service's own registry (the library's
// globals exist in every test program); the service itself is not started, so the test drives
// the watchdog's tick.

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/CClient.h"
#include "client/CDBClient.h"
#include "common/EventPacket.h"
#include "ServiceGlobals.h"
#include "support/service/SessionTestSockets.h"
#include "support/WaitFor.h"

namespace {

using namespace sessiontest;
using testsupport::WaitFor;

// Leaves the id alone, because the registry gives the session its number in AddClient.
RequesterInfo IdentityFor(const char* name)
{
    RequesterInfo identity;
    std::strncpy(identity.Name, name, sizeof identity.Name - 1);
    identity.Kind = REQUESTER_IO_CLIENT;
    identity.Transport = REQUESTER_TRANSPORT_TCP;
    return identity;
}

class ClientRegistry : public testing::Test
{
protected:
    CDBClient& Registry() { return Globals()->ClientRegistry(); }

    // The registry outlives each test, so it is emptied here; otherwise the counts and ids of the
    // next test would be off. Removal only queues the sessions for deletion, and it is the tick
    // that deletes them. It is repeated because a session whose thread has not finished is put off
    // to a later tick.
    void TearDown() override
    {
        Registry().RemoveAllClients();
        EXPECT_TRUE(WaitFor([this] {
            Registry().OnWatchDogTick();
            return Registry().GetDeletionCount() == 0;
        }));
    }

    // A session whose thread finds no socket and ends at once: it stays registered, idle.
    TervoId AddIdle()
    {
        auto session = std::make_unique<CClient>(IdentityFor("cln:tcp:0.0.0.0:-1"), nullptr);
        // AddClient takes the session over, so the plain pointer is fetched first. It stays valid
        // until a tick deletes the session, and in these tests ticks come only from the test
        // itself.
        CClient* raw = session.get();
        EXPECT_EQ(0, Registry().AddClient(session));
        // Waits until the thread has really ended. Later steps build on that: replies stay in the
        // queue, the session can be deleted at the first tick, and its thread object can be
        // started again.
        EXPECT_TRUE(WaitFor(
            [raw] { return raw->Thread().Thread().Wait(0) == platform::WaitResult::Signalled; }));
        return raw->GetId();
    }

    // A session on a real TCP connection from 127.0.0.1, driven by its own thread.
    TervoId AddConnected(testsupport::TcpPeer& client)
    {
        TcpPair pair = MakeTcpPair();
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(pair.Service);
        client = std::move(pair.Client);
        auto session =
            std::make_unique<CClient>(IdentityFor("cln:tcp:127.0.0.1:1"), std::move(pair.Service));
        CClient* raw = session.get();
        EXPECT_EQ(0, Registry().AddClient(session));
        return raw->GetId();
    }

    // With no callback UseClient only looks the id up and tells whether it is registered.
    bool Exists(TervoId id) { return Registry().UseClient(id, nullptr); }

    void OpenEventSocket()
    {
        // Whichever test needs the shared event socket first sets it up; the later ones find it
        // open.
        CUdpSrvCore& events = Globals()->ClientServer().EventSocket();
        if (!events.IsSetUp()) {
            ASSERT_EQ(0, events.SetupServer("127.0.0.1", 0));
        }
    }
};

// Numbers are given out in rising order and wrap from 4999 to 2000. Set back to 2000 while that
// one is in use, the registry goes on to 2001.
TEST_F(ClientRegistry, IdsRunFrom2000To4999AndSkipThoseInUse)
{
    Registry().SetNextId(4999);
    EXPECT_EQ(4999, AddIdle());
    EXPECT_EQ(2000, AddIdle());
    Registry().SetNextId(2000);
    EXPECT_EQ(2001, AddIdle()) << "2000 is taken";
    EXPECT_EQ(3, Registry().GetClientCount());
    for (TervoId id : {4999, 2000, 2001})
        EXPECT_TRUE(Exists(id)) << id;
    EXPECT_FALSE(Exists(2002));

    // An empty pointer is refused with -100.
    std::unique_ptr<CClient> none;
    EXPECT_EQ(-100, Registry().AddClient(none));
}

// A reply is put in the queue of the session whose id the requester carries. Both sessions are
// idle, their threads having ended, so nothing takes a reply out before the test looks.
TEST_F(ClientRegistry, RepliesReachOnlyTheRequestingSession)
{
    const TervoId first = AddIdle();
    const TervoId second = AddIdle();
    RequesterInfo requester;
    requester.Id = second;
    tervo::DataHeader header{};
    header.Cmd = tervo::CMD_DATA;
    header.Id = 9;
    Registry().PostClientReply(requester, header, "reply:", 6, -503);
    RequesterInfo gone;
    gone.Id = 4998;
    Registry().PostClientReply(gone, header, "lost", 4, 0);  // dropped with a warning

    Registry().UseClient(first,
                         [](CClient& session) { EXPECT_EQ(0, GetListCount(session.Replies())); });
    Registry().UseClient(second, [](CClient& session) {
        std::unique_ptr<RequestItem> reply = session.Replies().Take();
        ASSERT_TRUE(reply);
        EXPECT_EQ(-503, reply->Result);
        EXPECT_EQ(9, reply->Header.Id);
        EXPECT_EQ(6u, reply->Size);
        EXPECT_EQ(0, std::memcmp(reply->Data.get(), "reply:", 6));
        // The queue is empty after one take, so the reply was queued once and the one for the
        // unknown id did not end up here.
        EXPECT_FALSE(session.Replies().Take());
    });
}

TEST_F(ClientRegistry, EndedSessionIsDeletedAtTheNextTickAndABusyOneIsDeferred)
{
    const TervoId ended = AddIdle();
    const TervoId busy = AddIdle();
    CClient* busySession = nullptr;
    // The pointer is kept beyond the removal below. That works only because a removed session
    // lives until a tick deletes it, and the tick passes over this one until its finished event is
    // set. It must not be used after the last tick.
    Registry().UseClient(busy, [&](CClient& session) { busySession = &session; });
    busySession->FinishedEvent().Reset();  // as if its thread were still running

    // Removal takes both ids out of the look-up at once and moves the sessions to the deletion
    // list. The count then goes from 2 to 1 with the first tick, stays at 1 while the busy one is
    // unfinished, and reaches 0 once its event is set.
    Registry().RemoveClient(ended);
    Registry().RemoveClient(busy);
    EXPECT_FALSE(Exists(ended));
    EXPECT_FALSE(Exists(busy));
    EXPECT_EQ(2, Registry().GetDeletionCount()) << "nothing is deleted before the tick";

    Registry().OnWatchDogTick();
    EXPECT_EQ(1, Registry().GetDeletionCount());
    Registry().OnWatchDogTick();
    EXPECT_EQ(1, Registry().GetDeletionCount()) << "deferred again while busy";

    busySession->FinishedEvent().Set();
    Registry().OnWatchDogTick();
    EXPECT_EQ(0, Registry().GetDeletionCount());
}

// Stands in for a session thread that is slow to end: it notes the stop, then holds on until
// the test lets it go.
struct SlowThread {
    // Set by the thread when it has seen the stop request, which tells the test that the removal
    // is under way.
    platform::ManualResetEvent StopSeen{false};
    platform::ManualResetEvent Release{false};
};

TervoError ProcSlowSession(std::unique_ptr<ThreadStartBlock> block)
{
    // The two pointers are copied out before the start block is freed. The core and the argument
    // are not part of the block and remain usable after it.
    CThreadCore* core = block->Core;
    auto* slow = static_cast<SlowThread*>(block->Argument);
    block.reset();
    core->StopEvent().Wait(platform::kWaitForever);
    slow->StopSeen.Set();
    slow->Release.Wait(platform::kWaitForever);
    return 0;
}

TEST_F(ClientRegistry, RemovalWaitsForTheSessionThreadWithoutHoldingTheRegistry)
{
    const TervoId other = AddIdle();
    const TervoId slowId = AddIdle();
    SlowThread slow;
    CClient* slowSession = nullptr;
    Registry().UseClient(slowId, [&](CClient& session) { slowSession = &session; });
    // AddIdle has waited for the session's first thread to end, so the same thread object can now
    // run the slow procedure.
    ASSERT_EQ(0, slowSession->Thread().StartThread(ProcSlowSession, &slow, false));

    // Atomic because the remover thread writes it while the test thread reads it.
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        Registry().RemoveClient(slowId);
        removed = true;
    });
    ASSERT_EQ(platform::WaitResult::Signalled, slow.StopSeen.Wait(10000));
    // The remover now waits for the slow thread; everyone else still reaches the registry.
    bool found = Registry().UseClient(other, nullptr);
    EXPECT_TRUE(found);
    // Must be read before Release is set. Until then the slow thread cannot end, so a removal that
    // waits for it cannot have returned.
    EXPECT_FALSE(removed.load()) << "the registry was reachable only after the wait";
    // Has to come before the join: the remover waits for the slow thread, which waits for this
    // event. The join also keeps the local event object alive until the removal is over.
    slow.Release.Set();
    remover.join();
    EXPECT_TRUE(removed.load());
}

// Here the session's own thread does the removal. If it waited for its thread to end, as a removal
// from outside does, it would wait for itself and never finish.
TEST_F(ClientRegistry, SessionThatLosesItsClientRemovesItselfWithoutWaitingOnItself)
{
    testsupport::TcpPeer client;
    const TervoId id = AddConnected(client);
    ASSERT_TRUE(Exists(id));
    client.Close();
    // The SERVER step reads with a 1000 ms time-out; the thread then ends the session itself.
    ASSERT_TRUE(WaitFor([&] { return !Exists(id); }));
    // The id is gone before the thread has fully ended, so the first ticks may still put the
    // deletion off.
    ASSERT_TRUE(WaitFor([&] {
        Registry().OnWatchDogTick();
        return Registry().GetDeletionCount() == 0;
    }));
}

// An address is taken only if the id is registered and the IP is that of the session's peer;
// otherwise the answer is -200 and the stored address stays. The cases run in order on one
// session, and the last one replaces what the first one stored.
TEST_F(ClientRegistry, EventPortIsStoredOnlyForTheSessionsOwnPeer)
{
    OpenEventSocket();
    testsupport::TcpPeer client;
    const TervoId id = AddConnected(client);
    Fd first = BindUdp();
    Fd second = BindUdp();
    const std::uint16_t firstPort = LocalPort(first);
    const std::uint16_t secondPort = LocalPort(second);

    struct Case {
        TervoId Id;
        const char* Ip;
        std::uint16_t Port;
        TervoError Result;
    };
    const Case cases[] = {
        {id, "127.0.0.1", firstPort, 0},
        {id, "127.0.0.2", secondPort, -200},  // not the session's peer
        {static_cast<TervoId>(id == 4999 ? 2000 : id + 1), "127.0.0.1", secondPort, -200},
        {id, "127.0.0.1", secondPort, 0},  // replaces the first address
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Result, Registry().AssignEventPort(c.Id, c.Ip, c.Port)) << c.Ip << " " << c.Id;
    }

    // The replaced address is told, once; the refused ones changed nothing.
    const std::vector<std::uint8_t> notice = ReceiveDatagram(first, 2000);
    // The notice is a bare 12-byte header: result 0, event code, data size 0, and the session's
    // own id as the sender, high byte first. Id 2000, for example, gives 0x07, 0xD0.
    const std::vector<std::uint8_t> expected = {0xC5,
                                                2,
                                                0,
                                                0,
                                                0x04,
                                                0x1F,
                                                0,
                                                0,
                                                static_cast<std::uint8_t>(id >> 8),
                                                static_cast<std::uint8_t>(id & 0xFF),
                                                0,
                                                0};
    EXPECT_EQ(expected, notice);
    EXPECT_TRUE(ReceiveDatagram(first, 100).empty());
    Registry().UseClient(id, [&](CClient& session) {
        char ip[64];
        std::int32_t port = 0;
        ASSERT_TRUE(session.GetEventAddress(ip, sizeof ip, port));
        EXPECT_STREQ("127.0.0.1", ip);
        EXPECT_EQ(secondPort, port);
    });
}

// Of three events only the last arrives. The first comes before an address is registered and is
// not kept for later. The second would need 1013 + 12 = 1025 bytes, one more than a datagram may
// have.
TEST_F(ClientRegistry, EventsReachTheRegisteredAddress)
{
    OpenEventSocket();
    testsupport::TcpPeer client;
    const TervoId id = AddConnected(client);
    Fd events = BindUdp();
    RequesterInfo target;
    target.Id = id;
    const std::uint8_t status[] = {0, 0, 0, 5};

    Registry().SendClientEvent(target, 1234, tervo::EVT_INTERRUPT, status, 4, 0);  // no address yet
    ASSERT_EQ(0, Registry().AssignEventPort(id, "127.0.0.1", LocalPort(events)));
    std::vector<std::uint8_t> tooLong(1013, 1);
    Registry().SendClientEvent(target, 1234, tervo::EVT_DATA_RECORD, tooLong.data(), 1013, 0);
    // The result -3 tells this event from the first one, which is otherwise the same.
    Registry().SendClientEvent(target, 1234, tervo::EVT_INTERRUPT, status, 4, -3);

    // Behind the two leading bytes come the result -3 (0xFFFD), the event code, the data size 4,
    // the sender 1234 (0x04D2) and two zero bytes, then the four bytes of data.
    const std::vector<std::uint8_t> expected = {0xC5, 2,    0xFF, 0xFD, 0x08, 0x05, 0, 4,
                                                0x04, 0xD2, 0,    0,    0,    0,    0, 5};
    EXPECT_EQ(expected, ReceiveDatagram(events, 2000));
    EXPECT_TRUE(ReceiveDatagram(events, 100).empty());
}

// No event address is registered, so the notice can come only over the TCP connection. The session
// is still in its starting mode; its thread writes the text and the prompt and then carries on.
TEST_F(ClientRegistry, DeviceDisconnectedEventReachesATextSessionAsANotice)
{
    OpenEventSocket();
    testsupport::TcpPeer client;
    const TervoId id = AddConnected(client);
    RequesterInfo target;
    target.Id = id;
    Registry().SendClientEvent(target, 1234, tervo::EVT_DEVICE_DISCONNECTED, nullptr, 0, 0);
    const std::string notice = "Disconnect from controller event received] ";
    EXPECT_EQ(notice, client.Read(notice.size(), 3000));
    EXPECT_TRUE(Exists(id)) << "a text session goes on";
}

TEST_F(ClientRegistry, DeviceDisconnectedEventEndsABinarySession)
{
    testsupport::TcpPeer client;
    const TervoId id = AddConnected(client);
    Registry().UseClient(id, [](CClient& session) { session.SwitchIoMode(SESSION_BINARY); });
    RequesterInfo target;
    target.Id = id;
    // The event sent is EVT_FIRMWARE_MODE with the result -504. The test never calls RemoveClient:
    // the session is expected to leave the registry on its own, after which the ticks delete it.
    Registry().SendClientEvent(target, 1234, tervo::EVT_FIRMWARE_MODE, nullptr, 0, -504);
    EXPECT_TRUE(WaitFor([&] { return !Exists(id); }));
    EXPECT_TRUE(WaitFor([&] {
        Registry().OnWatchDogTick();
        return Registry().GetDeletionCount() == 0;
    }));
    EXPECT_TRUE(client.WaitEnd(2000)) << "the deleted session's socket is closed";
}

}  // namespace
