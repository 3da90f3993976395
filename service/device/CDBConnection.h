#pragma once
// The registry of device connections: one CConnection per controller that any client is
// connected to. It gives each an id from 1000 to 1999, finds connections by id, connection
// text or device, creates a connection and starts its I/O thread on the first CONNECT, and
// deletes connections whose I/O thread has ended, from the watchdog.
//
// A connection found here is used only while the registry's lock is held: UseConnection and
// the Post helpers hold the lock (shared) for as long as they touch the connection, and
// LookupConnectionById returns with the lock still held. A connection cannot be deleted
// meanwhile, because deletion only takes connections that have left the registry.
//
// Lock order: the deletion lock, then the registry lock, then a connection's queue and list
// locks; the log lock last.

#include <cstdint>
#include <functional>
#include <memory>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/CSharedLock.h"
#include "core/ConnectionRemoval.h"
#include "core/CThreadCore.h"
#include "core/DeletionList.h"
#include "core/DeviceRecord.h"
#include "core/IdRange.h"
#include "core/IntrusiveList.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "platform/CriticalSection.h"

constexpr int kConnectionBucketCount = 128;
// Free ids are searched this many times before a new connection is refused.
constexpr int kConnectionIdTries = 1000;
// Every this many watchdog ticks each connection is marked as due for a keep-alive.
constexpr std::int32_t kKeepAliveTicks = 31;
// The watchdog ticks once a second, so a keep-alive period lasts about this long.
constexpr std::uint32_t kKeepAlivePeriodMs = kKeepAliveTicks * 1000;
// Pauses of the registry's destruction, giving the I/O threads time to leave.
constexpr std::uint32_t kConnectionTeardownPauseMs = 1000;

struct RegisteredConnection;

// What the registry runs on a new connection's I/O thread. The start block's argument is the
// CConnection. The device side supplies it (SetIoThreadProcedure); tests supply a stand-in.
using ConnectionThreadProcedure = ThreadProcedure;

class CDBConnection : public ConnectionRemoval
{
public:
    // Seeds the id counter with 1000 + rand() % 1000.
    CDBConnection();
    // Stops every I/O thread, waits for them a little, deletes what has left the registry.
    ~CDBConnection() override;
    CDBConnection(const CDBConnection&) = delete;
    CDBConnection& operator=(const CDBConnection&) = delete;

    // The procedure OpenConnection starts for each new connection. Without one, no connection
    // can be opened (-97).
    void SetIoThreadProcedure(ConnectionThreadProcedure procedure);

    // Queues the client's CONNECT (header) on the device's connection, creating the
    // connection and starting its I/O thread when there is none yet. record receives the
    // connection's device record (its id, model, handles). The post's result; -97 when no
    // id is free (or no I/O procedure is set), -98 without memory, -14 for a broken entry.
    TervoError OpenConnection(const RequesterInfo& requester, DeviceRecord& record,
                              const tervo::DataHeader& header);

    // Runs use on the connection whose connection text is exactly text (letter case counts),
    // holding the registry lock shared until use returns. False when there is none.
    bool UseConnection(const char* text, const std::function<void(CConnection&)>& use);
    // The same for a connection id.
    bool UseConnectionById(TervoId id, const std::function<void(CConnection&)>& use);
    // The id of the connection named by text, 0 when there is none.
    TervoId GetConnectionId(const char* text);

    // Posts a request with a copy of data to the named connection (CRequestQueue::PostData).
    // The post's result; -14 when no connection has that text.
    TervoError PostRequest(const char* text, const RequesterInfo& requester,
                           const tervo::DataHeader& header, const void* data, std::uint32_t size,
                           TervoError result = 0);
    // Posts a request without data ahead of the queued data requests (CRequestQueue::Post).
    // The post's result; -14 when no connection has that text.
    TervoError PostUrgent(const char* text, const RequesterInfo& requester,
                          const tervo::DataHeader& header);

    // Finds a connection by id. True with *connection set and the registry lock still held
    // shared: the caller calls UnlockLookup when done with it. False with the lock released.
    bool LookupConnectionById(TervoId id, CConnection** connection);
    void UnlockLookup() { lock_.UnlockShared(); }

    std::int32_t GetConnectionCount();
    // Copies the device records of up to n connections, in creation order. The count copied.
    std::int32_t CopyDeviceRecords(DeviceRecord* array, std::int32_t n);

    // Called by an ending I/O thread: moves the device's connection to the deletion list. 0.
    TervoError RemoveConnection(const DeviceRecord& record) override;
    // Tells every I/O thread to stop, without waiting for any. 0.
    TervoError DisconnectAll(const RequesterInfo& requester);
    // Watchdog step (once a second): deletes removed connections whose I/O thread has ended;
    // every 31st tick marks all connections as due for a keep-alive.
    void OnWatchDogTick();

    // For tests: the next id candidate, and the connections waiting for deletion.
    void SetNextId(TervoId id);
    std::int32_t GetDeletionCount();

private:
    RegisteredConnection* FindByName(const char* text);
    RegisteredConnection* FindById(TervoId id);
    RegisteredConnection* FindByDevice(const DeviceRecord& record);
    TervoError IndexInsert(std::unique_ptr<RegisteredConnection> entry);
    std::unique_ptr<RegisteredConnection> IndexRemove(RegisteredConnection* entry);
    TervoError CreateConnection(const RequesterInfo& requester, DeviceRecord& record,
                                const tervo::DataHeader& header);
    void StopIoThreadsLocked(IntrusiveList<RegisteredConnection>& list);
    void MarkKeepAlive();

    CSharedLock lock_;                             // the registry lock
    IntrusiveList<RegisteredConnection> entries_;  // every registered entry, oldest first
    RegisteredConnection* idBuckets_[kConnectionBucketCount] = {};
    RegisteredConnection* nameBuckets_[kConnectionBucketCount] = {};
    // Removed, waiting for their thread; its lock comes before the registry lock.
    DeletionList<RegisteredConnection> deletion_;
    IdRange ids_{ID_DEVICE_FIRST, ID_DEVICE_LAST};  // under lock_
    std::int32_t ticks_ = 0;                        // watchdog ticks up to 31
    ConnectionThreadProcedure ioProcedure_ = nullptr;
};

// Hash of a connection text into the name buckets: the sum of its characters as signed bytes,
// times 65509, modulo 128.
int ConnectionNameHash(const char* text);
