/*
 * Keeps the device connections in an owning list, with hash chains by id and by connection text
 * that only point into it. OpenConnection finds or creates the entry for a device, posts the
 * CONNECT and starts the I/O thread under one exclusive hold of the registry lock. An ending I/O
 * thread calls RemoveConnection, which moves the entry to the deletion list, and a later
 * OnWatchDogTick frees it once its thread is gone. The private Find, Index and Create methods take
 * no lock themselves: their callers hold it.
 */
#include "device/CDBConnection.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <thread>

#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/BufferHelpers.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "platform/Clock.h"

// One registered connection. The entry list (or the deletion list) owns the entry through the
// ListLinks; the id and name chains only point at it.
struct RegisteredConnection : ListLinks<RegisteredConnection> {
    // Freed together with the entry, unless the registry's destructor releases it first.
    std::unique_ptr<CConnection> Connection;
    RegisteredConnection* IdNext = nullptr;
    RegisteredConnection* IdPrev = nullptr;
    RegisteredConnection* NameNext = nullptr;
    RegisteredConnection* NamePrev = nullptr;
};

namespace {

constexpr std::uint32_t kNameHashFactor = 65509;

int IdBucket(TervoId id)
{
    // Ids 1000 and 1128 both give bucket 104, so a chain can hold several ids and a search still
    // has to compare the id itself.
    return id % kConnectionBucketCount;
}

// Puts entry at the head of a chain whose links are next/prev.
template <RegisteredConnection* RegisteredConnection::*Next,
          RegisteredConnection* RegisteredConnection::*Prev>
void ChainPushFront(RegisteredConnection*& head, RegisteredConnection* entry)
{
    // The entry's own links are set while head still names the old first entry; moving head
    // earlier would lose the rest of the chain.
    entry->*Prev = nullptr;
    entry->*Next = head;
    if (head != nullptr) head->*Prev = entry;
    head = entry;
}

template <RegisteredConnection* RegisteredConnection::*Next,
          RegisteredConnection* RegisteredConnection::*Prev>
void ChainUnlink(RegisteredConnection*& head, RegisteredConnection* entry)
{
    if (entry->*Prev != nullptr) {
        (entry->*Prev)->*Next = entry->*Next;
    } else if (head == entry) {
        head = entry->*Next;
    }
    if (entry->*Next != nullptr) (entry->*Next)->*Prev = entry->*Prev;
    entry->*Next = nullptr;
    entry->*Prev = nullptr;
}

// The rule of IsSameDevice, between two records.
bool IsSameDeviceRecord(const DeviceRecord& a, const DeviceRecord& b)
{
    if (a.Type == CONN_NONE || a.Type == CONN_ETH_UNREACHABLE || b.Type == CONN_ETH_UNREACHABLE)
        return false;
    // Families are compared, not types: two different types of one family with the same address
    // count as one device. The address ignores letter case, unlike the connection text in
    // FindByName.
    if (GetConnectionFamily(a.Type) != GetConnectionFamily(b.Type)) return false;
    return strcasecmp(a.Address, b.Address) == 0;
}

char* ConnectionLabel(const CConnection& connection, char* buffer, int size)
{
    char idName[kIdNameSize];
    GetIdStr(connection.Device.Id, idName, sizeof idName);
    const char* text =
        connection.Device.Connection[0] != '\0' ? connection.Device.Connection : "DISCONNECTED";
    return FormatTo(buffer, static_cast<std::size_t>(size), "%s:Dev[%s]", idName, text);
}

// Finished is the I/O thread's last act; the thread itself may still be on its way out of
// Set, so the connection is gone for good only once the thread has ended too.
bool HasFinished(CConnection& connection)
{
    return connection.Finished.Wait(0) == platform::WaitResult::Signalled &&
           !connection.IoThread.IsRunning();
}

// Tells the connection's I/O thread to stop, without waiting for it.
void ReleaseIoThread(CConnection& connection)
{
    connection.IoThread.StopEvent().Set();
}

}  // namespace

int ConnectionNameHash(const char* text)
{
    // Characters are added as signed bytes, so a byte of 0xFF counts as -1. Null and empty text
    // both give 0, and texts with the same characters in another order share a bucket.
    std::int32_t sum = 0;
    for (const char* walk = text; walk != nullptr && *walk != '\0'; ++walk) {
        sum += static_cast<signed char>(*walk);
    }
    // The unsigned conversion keeps the bucket from going negative when the sum is. Wrapping at 32
    // bits does no harm because 128 divides 2^32. For "A" the sum is 65, and 65 * 65509 modulo 128
    // is 37.
    return static_cast<int>((static_cast<std::uint32_t>(sum) * kNameHashFactor) %
                            kConnectionBucketCount);
}

CDBConnection::CDBConnection() = default;

CDBConnection::~CDBConnection()
{
    RequesterInfo requester;
    requester.Id = NULL_ID;
    // Taken before anything is stopped: with nothing registered and nothing awaiting deletion,
    // both pauses are skipped.
    const bool anyConnection = GetConnectionCount() > 0 || GetDeletionCount() > 0;
    DisconnectAll(requester);
    // No lock is held during the pause, so the I/O threads that were just told to stop can take
    // the deletion and registry locks in RemoveConnection.
    if (anyConnection) platform::SleepMs(kConnectionTeardownPauseMs);
    {
        platform::CriticalSectionLock hold(deletion_.Lock());
        // DisconnectAll reaches only registered connections; those already on the deletion list
        // get their stop signal here.
        StopIoThreadsLocked(deletion_.ItemsLocked());
    }
    if (anyConnection) platform::SleepMs(kConnectionTeardownPauseMs);
    {
        IntrusiveList<RegisteredConnection>
            taken;  // frees the entries, and their connections, as it goes
        deletion_.TakeAll(taken);
    }
    // A connection still registered may still be used by an I/O thread that did not end:
    // it is left as it is rather than freed under that thread.
    SharedWriteGuard hold(lock_);
    while (entries_.head != nullptr) {
        std::unique_ptr<RegisteredConnection> entry = IndexRemove(entries_.head);
        if (entry && entry->Connection && !HasFinished(*entry->Connection)) {
            // Lets go of the connection without deleting it, so only the entry is freed at the end
            // of this round.
            entry->Connection.release();
        }
    }
}

void CDBConnection::SetIoThreadProcedure(ConnectionThreadProcedure procedure)
{
    SharedWriteGuard hold(lock_);
    // Affects connections created from now on; threads already started keep the procedure they
    // were given.
    ioProcedure_ = procedure;
}

RegisteredConnection* CDBConnection::FindByName(const char* text)
{
    // Null has to be turned away here: ConnectionNameHash accepts it and gives bucket 0, but
    // strcmp does not.
    if (text == nullptr) return nullptr;
    for (RegisteredConnection* walk = nameBuckets_[ConnectionNameHash(text)]; walk != nullptr;
         walk = walk->NameNext) {
        if (walk->Connection && std::strcmp(walk->Connection->Device.Connection, text) == 0)
            return walk;
    }
    return nullptr;
}

RegisteredConnection* CDBConnection::FindById(TervoId id)
{
    for (RegisteredConnection* walk = idBuckets_[IdBucket(id)]; walk != nullptr;
         walk = walk->IdNext) {
        if (walk->Connection && walk->Connection->Device.Id == id) return walk;
    }
    return nullptr;
}

// Walks the whole list because neither chain is keyed by family and address. Type and address are
// fixed at creation, so they are read without DeviceLock.
RegisteredConnection* CDBConnection::FindByDevice(const DeviceRecord& record)
{
    for (RegisteredConnection* walk = entries_.head; walk != nullptr; walk = walk->next) {
        if (!walk->Connection) continue;
        if (IsSameDeviceRecord(walk->Connection->Device, record)) return walk;
    }
    return nullptr;
}

TervoError CDBConnection::IndexInsert(std::unique_ptr<RegisteredConnection> entry)
{
    if (!entry || !entry->Connection) return tervo::ERR_INVALID_SOURCE;
    // The list takes ownership and entry is empty afterwards, so the chains are linked through the
    // returned pointer. Appending keeps the list in creation order, which CopyDeviceRecords relies
    // on.
    RegisteredConnection* added = ListAppend(entries_, std::move(entry));
    const DeviceRecord& device = added->Connection->Device;
    // Both bucket keys come from fields that are fixed at creation. If the id or text changed
    // later, a search would look in the wrong bucket.
    ChainPushFront<&RegisteredConnection::IdNext, &RegisteredConnection::IdPrev>(
        idBuckets_[IdBucket(device.Id)], added);
    ChainPushFront<&RegisteredConnection::NameNext, &RegisteredConnection::NamePrev>(
        nameBuckets_[ConnectionNameHash(device.Connection)], added);
    return 0;
}

// Returns ownership to the caller: RemoveConnection queues the entry, while a caller that ignores
// the result frees the entry and its connection on the spot.
std::unique_ptr<RegisteredConnection> CDBConnection::IndexRemove(RegisteredConnection* entry)
{
    if (entry == nullptr) return nullptr;
    for (RegisteredConnection*& head : idBuckets_) {
        ChainUnlink<&RegisteredConnection::IdNext, &RegisteredConnection::IdPrev>(head, entry);
    }
    for (RegisteredConnection*& head : nameBuckets_) {
        ChainUnlink<&RegisteredConnection::NameNext, &RegisteredConnection::NamePrev>(head, entry);
    }
    return ListUnlink(entries_, entry);
}

TervoError CDBConnection::CreateConnection(const RequesterInfo& requester, DeviceRecord& record,
                                           const tervo::DataHeader& header)
{
    if (ioProcedure_ == nullptr) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "CDBConnection::OpenConnection",
                 "No device I/O procedure to serve %s", record.Connection);
        return tervo::ERR_INIT_FAILED;
    }
    TervoId id = 0;
    // The test reports a candidate as taken when a registered connection has it; connections on
    // the deletion list are not asked.
    if (!ids_.Next([this](TervoId candidate) { return FindById(candidate) != nullptr; },
                   kConnectionIdTries, id))
        return tervo::ERR_INIT_FAILED;
    // Must be set before the CConnection is built, since that copies the record and the copy's id
    // selects the bucket. It is also how the caller learns the id.
    record.Id = id;

    std::unique_ptr<RegisteredConnection> entry = MakeOrNull<RegisteredConnection>();
    if (!entry) return tervo::ERR_NO_MEMORY;
    entry->Connection.reset(new (std::nothrow) CConnection(record));
    if (!entry->Connection) return tervo::ERR_NO_MEMORY;
    CConnection* connection = entry->Connection.get();
    IndexInsert(std::move(entry));

    // The CONNECT is queued before the thread starts, so the thread finds it waiting. A failed
    // post does not stop the start; its result is returned at the end.
    const TervoError posted = connection->Requests.Post(requester, header);
    const TervoError started = connection->IoThread.StartThread(ioProcedure_, connection, false);
    if (started != 0 || connection->IoThread.Thread().IsEmpty()) {
        // Nobody would ever serve or remove it, and no thread knows it: free it at once.
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "CDBConnection::OpenConnection",
                 "Unable to start the I/O thread of %s (%i)", record.Connection, started);
        // The returned entry is dropped here, which deletes the connection, so the connection
        // pointer must not be used after this line.
        IndexRemove(FindById(id));
        return tervo::ERR_INIT_FAILED;
    }
    std::this_thread::yield();
    return posted;
}

TervoError CDBConnection::OpenConnection(const RequesterInfo& requester, DeviceRecord& record,
                                         const tervo::DataHeader& header)
{
    // Exclusive from the start, because search and creation have to be one step: two clients
    // connecting to the same device at once would otherwise both find nothing and create a
    // connection each.
    SharedWriteGuard hold(lock_);
    RegisteredConnection* found = FindByDevice(record);
    if (found == nullptr) return CreateConnection(requester, record, header);
    if (!found->Connection) return tervo::ERR_CLOSED;
    const TervoError posted = found->Connection->Requests.Post(requester, header);
    // Replaces the caller's record with the connection's own, even when the post was refused.
    found->Connection->CopyDevice(record);
    return posted;
}

bool CDBConnection::UseConnection(const char* text, const std::function<void(CConnection&)>& use)
{
    SharedReadGuard hold(lock_);
    RegisteredConnection* found = FindByName(text);
    if (found == nullptr) return false;
    // An empty function turns the call into a plain test for existence. The function runs under
    // the registry lock, so it must not call RemoveConnection, DisconnectAll or OnWatchDogTick:
    // they take the deletion lock, which comes first in the lock order.
    if (use) use(*found->Connection);
    return true;
}

bool CDBConnection::UseConnectionById(TervoId id, const std::function<void(CConnection&)>& use)
{
    SharedReadGuard hold(lock_);
    RegisteredConnection* found = FindById(id);
    if (found == nullptr) return false;
    if (use) use(*found->Connection);
    return true;
}

TervoId CDBConnection::GetConnectionId(const char* text)
{
    // Zero can stand for "not found" because connection ids start at 1000.
    TervoId id = 0;
    UseConnection(text, [&id](CConnection& connection) { id = connection.Device.Id; });
    return id;
}

TervoError CDBConnection::PostRequest(const char* text, const RequesterInfo& requester,
                                      const tervo::DataHeader& header, const void* data,
                                      std::uint32_t size, TervoError result)
{
    // Stays the result only when no connection has the text, as the function below is then not
    // run.
    TervoError posted = tervo::ERR_CLOSED;
    UseConnection(text, [&](CConnection& connection) {
        posted = connection.Requests.PostData(requester, header, data, size, result);
    });
    return posted;
}

TervoError CDBConnection::PostUrgent(const char* text, const RequesterInfo& requester,
                                     const tervo::DataHeader& header)
{
    TervoError posted = tervo::ERR_CLOSED;
    UseConnection(text, [&](CConnection& connection) {
        posted = connection.Requests.Post(requester, header);
    });
    return posted;
}

bool CDBConnection::LookupConnectionById(TervoId id, CConnection** connection)
{
    // Locked by hand, since a guard would release the lock on return and success must leave it
    // held. That also applies when connection is null: a true result still obliges the caller to
    // call UnlockLookup.
    lock_.LockShared();
    RegisteredConnection* found = FindById(id);
    if (found == nullptr) {
        lock_.UnlockShared();
        return false;
    }
    if (connection != nullptr) *connection = found->Connection.get();
    return true;
}

std::int32_t CDBConnection::GetConnectionCount()
{
    SharedReadGuard hold(lock_);
    return ListCount(entries_);
}

std::int32_t CDBConnection::CopyDeviceRecords(DeviceRecord* array, std::int32_t n)
{
    if (array == nullptr) return 0;
    SharedReadGuard hold(lock_);
    std::int32_t count = 0;
    for (RegisteredConnection* walk = entries_.head; walk != nullptr && count < n;
         walk = walk->next) {
        // Count advances only after a copy, so a skipped entry leaves no gap in the array. With n
        // at zero or below the loop does not start.
        if (!walk->Connection) continue;
        walk->Connection->CopyDevice(array[count]);
        ++count;
    }
    return count;
}

TervoError CDBConnection::RemoveConnection(const DeviceRecord& record)
{
    // Both locks are held across the move, so nobody who takes them sees the entry in neither
    // list. The exclusive registry lock also waits until callers inside UseConnection or
    // LookupConnectionById are done with the connection.
    platform::CriticalSectionLock deletion(deletion_.Lock());
    SharedWriteGuard hold(lock_);
    deletion_.Queue(IndexRemove(FindByDevice(record)));
    return 0;
}

TervoError CDBConnection::DisconnectAll(const RequesterInfo& requester)
{
    char label[kLabelSize];
    GetClientStr(requester, label, sizeof label);
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "CDBConnection::DisconnectAll",
             "Disconnect all device event received from %s", label);
    platform::CriticalSectionLock deletion(deletion_.Lock());
    SharedWriteGuard hold(lock_);
    for (RegisteredConnection* walk = entries_.head; walk != nullptr;) {
        // Read before the body runs, because IndexRemove frees walk when its entry has no
        // connection. The others stay registered until their I/O threads call RemoveConnection.
        RegisteredConnection* next = walk->next;
        if (walk->Connection) {
            ReleaseIoThread(*walk->Connection);
        } else {
            IndexRemove(walk);  // freed as it goes
        }
        walk = next;
    }
    return 0;
}

// The caller holds the lock that guards list, as the destructor does for the deletion list.
void CDBConnection::StopIoThreadsLocked(IntrusiveList<RegisteredConnection>& list)
{
    for (RegisteredConnection* walk = list.head; walk != nullptr; walk = walk->next) {
        if (walk->Connection) ReleaseIoThread(*walk->Connection);
    }
}

void CDBConnection::OnWatchDogTick()
{
    deletion_.DeleteReady([](RegisteredConnection& entry) {
        if (!entry.Connection) return true;
        // False leaves the entry queued for a later tick, so the watchdog does not wait for a slow
        // thread.
        if (!HasFinished(*entry.Connection)) return false;
        char label[kLabelSize];
        TervoLog(LOG_TRACE, ID_WATCHDOG, "CDBConnection::OnWatchDogTick", "Deleting client %s",
                 ConnectionLabel(*entry.Connection, label, sizeof label));
        return true;
    });
    MarkKeepAlive();
}

void CDBConnection::MarkKeepAlive()
{
    // Thirty ticks return here; the 31st marks the connections and starts the count again. The
    // counter is changed outside the registry lock, so ticks must come from one thread.
    if (++ticks_ < kKeepAliveTicks) return;
    ticks_ = 0;
    SharedReadGuard hold(lock_);
    for (RegisteredConnection* walk = entries_.head; walk != nullptr; walk = walk->next) {
        // A shared hold is enough for this write because KeepAliveDue is atomic.
        if (walk->Connection) walk->Connection->KeepAliveDue = 1;
    }
}

void CDBConnection::SetNextId(TervoId id)
{
    // Exclusive, because CreateConnection draws ids from the same range under this lock.
    SharedWriteGuard hold(lock_);
    ids_.SetNext(id);
}

std::int32_t CDBConnection::GetDeletionCount()
{
    return deletion_.Count();
}
