// The device connection registry, with stand-in I/O threads in place of the device side:
// sharing one connection per device, ids, look-ups under the registry lock, deletion from the
// watchdog once the I/O thread has finished, and the keep-alive marking.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/ConnectionString.h"
#include "device/CDBConnection.h"
#include "ServiceGlobals.h"
#include "support/service/StandInIoThread.h"
#include "support/WaitFor.h"

namespace {

using testsupport::WaitFor;

// Drives the registry reached through Globals() the way clients and the watchdog do, with a
// replaceable I/O thread procedure standing in for the device side. SetUp installs an idle
// procedure; a test that needs other thread behaviour must replace it before its first Open, which
// starts the thread. A connection leaves in two stages: its I/O thread takes it off the registry,
// then a watchdog tick deletes it once that thread has finished. TearDown drives both stages to
// zero, since the registry is not owned by the fixture and leftovers would upset the counts of the
// next test.
class ConnectionRegistry : public testing::Test
{
protected:
    CDBConnection& Registry() { return Globals()->ConnectionRegistry(); }

    void SetUp() override { Registry().SetIoThreadProcedure(standin::ProcIdleIo); }

    void TearDown() override
    {
        RequesterInfo system;
        system.Id = NULL_ID;
        Registry().DisconnectAll(system);
        // The tick is part of the polled condition because deletion happens inside OnWatchDogTick,
        // not by time passing. Both counts are needed: a connection drops out of the first while
        // it still stands in the second.
        EXPECT_TRUE(WaitFor([this] {
            Registry().OnWatchDogTick();
            return Registry().GetConnectionCount() == 0 && Registry().GetDeletionCount() == 0;
        }));
    }

    // Opens a device as a client would: the text is parsed into a record, and a CONNECT header
    // goes along to become the first queued request. The id is copied from the record whatever the
    // result, so check the result before relying on it.
    TervoError Open(const char* text, TervoId& id, TervoId client = 2001)
    {
        DeviceRecord record;
        ParseConnectionStr(record, text);
        RequesterInfo requester;
        requester.Id = client;
        tervo::DataHeader connect{};
        connect.Cmd = tervo::CMD_CONNECT;
        connect.Type = tervo::TYPE_DEVICE;
        const TervoError result = Registry().OpenConnection(requester, record, connect);
        id = record.Id;
        return result;
    }
};

TEST_F(ConnectionRegistry, BothFormsOfOneDeviceShareOneConnection)
{
    TervoId tcpId = 0;
    TervoId udpId = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.5:23", tcpId, 2001));
    ASSERT_EQ(0, Open("eth:udp:10.0.0.5:-1", udpId, 2002));
    // The port and protocol differ but the address is the same, so the second open adds its
    // CONNECT to the existing connection, which keeps the text it was first opened with.
    EXPECT_EQ(tcpId, udpId);
    EXPECT_EQ(1, Registry().GetConnectionCount());
    EXPECT_TRUE(Registry().UseConnectionById(tcpId, [](CConnection& connection) {
        EXPECT_STREQ("eth:tcp:10.0.0.5:23", connection.Device.Connection);
        platform::CriticalSectionLock hold(connection.Requests.Lock());
        // A failed ASSERT leaves only this lambda, which is enough to keep the reads of head and
        // tail off an empty list.
        ASSERT_EQ(2, ListCount(connection.Requests.Items()));
        EXPECT_EQ(2001, connection.Requests.Items().head->Requester.Id);
        EXPECT_EQ(2002, connection.Requests.Items().tail->Requester.Id);
    }));
}

TEST_F(ConnectionRegistry, IdsRunFrom1000To1999AndSkipThoseInUse)
{
    Registry().SetNextId(1999);
    TervoId id = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.1:23", id));
    EXPECT_EQ(1999, id);
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.2:23", id));
    EXPECT_EQ(1000, id);
    // Going back to 1999 forces the search past used ids: 1999 is taken, the count wraps to 1000,
    // which is taken too, so 1001 is the first free one.
    Registry().SetNextId(1999);
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.3:23", id));
    EXPECT_EQ(1001, id) << "1999 and 1000 are taken";
}

TEST_F(ConnectionRegistry, LookupsByTextAreExactAndUnknownOnesPostNothing)
{
    TervoId id = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.7:23 -droff", id));
    // The whole text is the key, with its case and its options; 0 means that no connection
    // matches.
    EXPECT_EQ(id, Registry().GetConnectionId("eth:tcp:10.0.0.7:23 -droff"));
    EXPECT_EQ(0, Registry().GetConnectionId("ETH:TCP:10.0.0.7:23 -droff"));
    EXPECT_EQ(0, Registry().GetConnectionId("eth:tcp:10.0.0.7:23"));

    RequesterInfo requester;
    requester.Id = 2003;
    tervo::DataHeader data{};
    data.Cmd = tervo::CMD_DATA;
    EXPECT_EQ(-14, Registry().PostRequest("eth:tcp:10.0.0.8:23", requester, data, "TP\r", 3));
    EXPECT_EQ(0, Registry().PostRequest("eth:tcp:10.0.0.7:23 -droff", requester, data, "TP\r", 3));
    tervo::DataHeader disconnect{};
    disconnect.Cmd = tervo::CMD_DISCONNECT;
    // Posted after the data request but expected second in the queue: an urgent item passes DATA,
    // not the CONNECT that Open queued earlier. The idle procedure consumes nothing, so all three
    // items can still be counted.
    EXPECT_EQ(0, Registry().PostUrgent("eth:tcp:10.0.0.7:23 -droff", requester, disconnect));
    Registry().UseConnectionById(id, [](CConnection& connection) {
        platform::CriticalSectionLock hold(connection.Requests.Lock());
        // CONNECT and DISCONNECT go ahead of the data request.
        RequestItem* first = connection.Requests.Items().head;
        ASSERT_EQ(3, ListCount(connection.Requests.Items()));
        EXPECT_EQ(tervo::CMD_CONNECT, first->Header.Cmd);
        EXPECT_EQ(tervo::CMD_DISCONNECT, first->next->Header.Cmd);
        EXPECT_EQ(tervo::CMD_DATA, first->next->next->Header.Cmd);
    });
}

TEST_F(ConnectionRegistry, LookupByIdHoldsTheRegistryUntilReleased)
{
    CConnection* connection = nullptr;
    EXPECT_FALSE(Registry().LookupConnectionById(1500, &connection));
    Registry().SetNextId(1500);  // would block if the failed look-up had kept the lock

    TervoId id = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.0.9:23", id));
    // A successful look-up returns with the registry still locked against changes, so the pointer
    // is to be used only until UnlockLookup. A failed one holds nothing and needs no unlock.
    ASSERT_TRUE(Registry().LookupConnectionById(id, &connection));
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(id, connection->Device.Id);

    std::atomic<int> readers{0};
    std::thread reader([&] { readers = Registry().GetConnectionCount(); });
    reader.join();  // readers are not held up by the look-up...
    EXPECT_EQ(1, readers.load());
    std::atomic<bool> changed{false};
    std::thread writer([&] {
        Registry().SetNextId(1600);
        changed = true;
    });
    // Gives the writer time to reach the lock; without the pause, an unchanged flag could simply
    // mean that the thread had not started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(changed.load()) << "...but nobody can change the registry";
    Registry().UnlockLookup();
    writer.join();
    EXPECT_TRUE(changed.load());
}

// An I/O thread that leaves the registry at once but reports Finished only when told.
std::atomic<bool> g_releaseFinish{false};

// Takes the connection out of the registry at once, then holds back Finished until the test sets
// g_releaseFinish, which stretches the short gap between removal and deletion so that it can be
// observed.
TervoError ProcSlowEndingIo(std::unique_ptr<ThreadStartBlock> block)
{
    auto* connection = static_cast<CConnection*>(block->Argument);
    // The connection pointer was copied out first, because the block that carried it is freed
    // here.
    block.reset();
    connection->Finished.Reset();
    Globals()->ConnectionRegistry().RemoveConnection(connection->Device);
    while (!g_releaseFinish)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // This must be the last use of the connection: once Finished is set, a watchdog tick may
    // delete it.
    connection->Finished.Set();
    return 0;
}

TEST_F(ConnectionRegistry, RemovedConnectionIsDeletedOnlyAfterItsThreadFinished)
{
    Registry().SetIoThreadProcedure(ProcSlowEndingIo);
    // Cleared before Open, since the thread started there reads the flag and may run straight
    // through if it is still true.
    g_releaseFinish = false;
    TervoId id = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.1.1:23", id));
    ASSERT_TRUE(WaitFor([this] { return Registry().GetDeletionCount() == 1; }));
    EXPECT_EQ(0, Registry().GetConnectionCount());
    // The id must no longer be found although the object still exists, so no callback is supplied.
    EXPECT_FALSE(Registry().UseConnectionById(id, nullptr));

    Registry().OnWatchDogTick();
    Registry().OnWatchDogTick();
    EXPECT_EQ(1, Registry().GetDeletionCount()) << "kept while its thread runs";

    g_releaseFinish = true;
    EXPECT_TRUE(WaitFor([this] {
        Registry().OnWatchDogTick();
        return Registry().GetDeletionCount() == 0;
    }));
}

TEST_F(ConnectionRegistry, DisconnectAllEndsEveryIoThread)
{
    Registry().SetIoThreadProcedure(standin::ProcStandInIo);
    TervoId first = 0;
    TervoId second = 0;
    ASSERT_EQ(0, Open("eth:tcp:10.0.2.1:23", first));
    ASSERT_EQ(0, Open("ser:COM7:115200", second));
    EXPECT_NE(first, second);
    EXPECT_EQ(2, Registry().GetConnectionCount());
    RequesterInfo system;
    system.Id = NULL_ID;
    EXPECT_EQ(0, Registry().DisconnectAll(system));
    // Only removal is awaited here; the finished connections are deleted by the ticks in TearDown.
    EXPECT_TRUE(WaitFor([this] { return Registry().GetConnectionCount() == 0; }));
}

TEST_F(ConnectionRegistry, EveryThirtyFirstTickMarksTheKeepAlive)
{
    TervoId id = 0;
    ASSERT_EQ(0, Open("eth:udp:10.0.3.1:-1", id));
    // Reads the mark through the registry callback; it gives 0 as well when the id is not found.
    auto due = [&] {
        std::uint8_t value = 0;
        Registry().UseConnectionById(
            id, [&](CConnection& connection) { value = connection.KeepAliveDue; });
        return value;
    };
    // Where the tick counter stands is unknown: find the marking tick, clear, then count.
    for (int tick = 0; tick < kKeepAliveTicks && due() == 0; ++tick)
        Registry().OnWatchDogTick();
    ASSERT_EQ(1, due());
    // The mark stays set until something clears it, and the idle procedure does not, so it is
    // cleared by hand. With a period of 31, the next 30 ticks must then leave it at 0 and the 31st
    // must set it.
    Registry().UseConnectionById(id, [](CConnection& connection) { connection.KeepAliveDue = 0; });
    for (int tick = 1; tick < kKeepAliveTicks; ++tick) {
        Registry().OnWatchDogTick();
        ASSERT_EQ(0, due()) << "tick " << tick;
    }
    Registry().OnWatchDogTick();
    EXPECT_EQ(1, due());
}

TEST_F(ConnectionRegistry, WithoutAnIoProcedureNothingIsOpened)
{
    Registry().SetIoThreadProcedure(nullptr);
    TervoId id = 0;
    // The open fails with a code of its own and leaves no half-made connection behind in the
    // registry.
    EXPECT_EQ(-97, Open("eth:tcp:10.0.4.1:23", id));
    EXPECT_EQ(0, Registry().GetConnectionCount());
}

TEST_F(ConnectionRegistry, DeviceRecordsAreCopiedInCreationOrder)
{
    TervoId id = 0;
    ASSERT_EQ(0, Open("ser:COM3:9600", id));
    ASSERT_EQ(0, Open("pci:HXPCI0", id));
    ASSERT_EQ(0, Open("eth:tcp:10.0.5.1:23", id));
    // Room for two records with three connections open: the copy stops at the capacity, returns 2
    // and leaves out the newest.
    DeviceRecord records[2];
    ASSERT_EQ(2, Registry().CopyDeviceRecords(records, 2));
    EXPECT_STREQ("ser:COM3:9600", records[0].Connection);
    EXPECT_STREQ("pci:HXPCI0", records[1].Connection);
}

}  // namespace
