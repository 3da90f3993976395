/*
 * Holds the live sessions in buckets chosen by id, under one shared/exclusive lock, and passes
 * replies, events and notices to them. AddClient gives the id, links the session and starts its
 * thread. Removal unlinks it under the lock, shuts it down outside the lock and puts it in a
 * deletion queue, from which the watchdog tick frees it once its thread has ended. UseClient pins
 * a session with a user count, so that slow writes run without the registry lock and the session
 * outlives them.
 */
#include "client/CDBClient.h"

#include <cstdlib>
#include <cstring>

#include "client/CClient.h"
#include "client/ClientThreads.h"
#include "common/EventPacket.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/BufferHelpers.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "platform/Clock.h"

namespace {

// How long the teardown waits for the last writers of its sessions (beyond their send bound),
// looking this often.
constexpr std::uint32_t kClientUserWaitMs = kTcpSendTimeoutMs + 1000;
constexpr std::uint32_t kClientUserPollMs = 10;
// A dropped reply's log line shows this many of its bytes as text.
constexpr int kDroppedReplyPreview = 63;

// The mask picks a bucket evenly only while kClientBucketCount is a power of two; with 16 buckets,
// for example, id 2001 would go to 2001 & 15 = 1.
int Bucket(TervoId id)
{
    return id & (kClientBucketCount - 1);
}

bool IsDisconnectEvent(TervoEvent event)
{
    return event == tervo::EVT_FIRMWARE_MODE || event == tervo::EVT_DEVICE_DISCONNECTED;
}

}  // namespace

CDBClient::CDBClient() = default;

// Both counts are taken before the sweep, because the pause is only worth its time when some
// session existed.
CDBClient::~CDBClient()
{
    const bool anySession = GetClientCount() > 0 || GetDeletionCount() > 0;
    RemoveAllClients();
    if (anySession) platform::SleepMs(kClientTeardownPauseMs);
    DeleteAllQueued();
}

// The caller holds lock_, shared or exclusive. The pointer may be used after the lock is released
// only if the entry was pinned first, as UseClient does.
SessionEntry* CDBClient::FindClientLocked(TervoId id)
{
    for (SessionEntry* walk = buckets_[Bucket(id)].head; walk != nullptr; walk = walk->next) {
        if (walk->Session && walk->Session->GetId() == id) return walk;
    }
    return nullptr;
}

// Needs lock_ held exclusively. A null entry gives null, so the result of a failed find can be
// passed straight in. The bucket is worked out from the session's id, which therefore must not
// change while the entry is linked.
std::unique_ptr<SessionEntry> CDBClient::UnlinkLocked(SessionEntry* entry)
{
    if (entry == nullptr || !entry->Session) return nullptr;
    return ListUnlink(buckets_[Bucket(entry->Session->GetId())], entry);
}

// On success the caller's pointer is left empty; on every failure it still owns the session, or
// owns it again. Choosing the id and linking the entry happen under one exclusive hold, so two
// sessions added at once cannot get the same id.
TervoError CDBClient::AddClient(std::unique_ptr<CClient>& session)
{
    if (!session) return tervo::ERR_INVALID_ARGUMENT;
    std::unique_ptr<SessionEntry> entry = MakeOrNull<SessionEntry>();
    if (!entry) return tervo::ERR_NO_MEMORY;

    SharedWriteGuard hold(lock_);
    TervoId id = 0;
    if (!ids_.Next([this](TervoId candidate) { return FindClientLocked(candidate) != nullptr; },
                   kClientIdTries, id))
        return tervo::ERR_INIT_FAILED;
    session->SetId(id);
    CClient* started = session.get();
    entry->Session = std::move(session);
    SessionEntry* added =
        ListInsert(buckets_[Bucket(id)], std::move(entry), buckets_[Bucket(id)].head);
    // The thread starts with the lock still held, so anything it asks of the registry waits until
    // the session is either fully added or taken out again.
    const TervoError code = started->Thread().StartThread(ProcTcpClient, started, true);
    if (code != 0 || started->Thread().Thread().IsEmpty()) {
        // A session without a thread would never be served nor end: hand it back.
        session = std::move(ListUnlink(buckets_[Bucket(id)], added)->Session);
        return tervo::ERR_INIT_FAILED;
    }
    return 0;
}

// An unknown id also gives 0, so removing a session twice does no harm. Once unlinked, the session
// can gain no new users through UseClient; those it already has are counted in Users and delay its
// deletion.
TervoError CDBClient::RemoveClient(TervoId id)
{
    std::unique_ptr<SessionEntry> entry;
    {
        SharedWriteGuard hold(lock_);
        entry = UnlinkLocked(FindClientLocked(id));
    }
    if (!entry) return 0;
    // Outside the registry lock: Shutdown may wait for the session thread, and replies and
    // events for every other session must not wait meanwhile.
    entry->Session->Shutdown();
    deletion_.Queue(std::move(entry));
    return 0;
}

TervoError CDBClient::RemoveAllClients()
{
    IntrusiveList<SessionEntry> taken;
    {
        SharedWriteGuard hold(lock_);
        for (IntrusiveList<SessionEntry>& bucket : buckets_) {
            while (bucket.head != nullptr)
                ListAppend(taken, ListUnlink(bucket, bucket.head));
        }
    }
    // Tell every session first, so that they all end together rather than one per wait.
    for (SessionEntry* walk = taken.head; walk != nullptr; walk = walk->next) {
        walk->Session->Thread().StopEvent().Set();
    }
    // Shutdown waits up to 1000 ms for one thread. With the stop events already set, time spent
    // waiting for the first session serves the others too; ten slow sessions stopped in turn could
    // take 10 s.
    while (taken.head != nullptr) {
        std::unique_ptr<SessionEntry> entry = ListUnlink(taken, taken.head);
        entry->Session->Shutdown();
        deletion_.Queue(std::move(entry));
    }
    return 0;
}

// True means the session was found, even when use is null. The callback must return normally,
// because the pin is dropped only after it.
bool CDBClient::UseClient(TervoId id, const std::function<void(CClient&)>& use)
{
    SessionEntry* found = nullptr;
    {
        SharedReadGuard hold(lock_);
        found = FindClientLocked(id);
        if (found == nullptr) return false;
        // Pinned before the lock is released: a removal needs the exclusive lock, so it cannot
        // slip in between the find and the pin. Several threads may hold the shared lock here, so
        // Users has to withstand simultaneous changes.
        ++found->Users;
    }
    if (use) use(*found->Session);
    --found->Users;
    return true;
}

// Unlike UseClient, this keeps the shared lock during the callbacks. A callback must not add or
// remove a client, since that would wait for the exclusive lock which its own shared hold blocks,
// and it should be brief.
void CDBClient::ForEachClient(const std::function<void(CClient&)>& use)
{
    if (!use) return;
    SharedReadGuard hold(lock_);
    for (IntrusiveList<SessionEntry>& bucket : buckets_) {
        for (SessionEntry* walk = bucket.head; walk != nullptr; walk = walk->next) {
            use(*walk->Session);
        }
    }
}

std::int32_t CDBClient::GetClientCount()
{
    SharedReadGuard hold(lock_);
    std::int32_t count = 0;
    for (IntrusiveList<SessionEntry>& bucket : buckets_)
        count += ListCount(bucket);
    return count;
}

TervoError CDBClient::AssignEventPort(TervoId id, const char* ip, std::int32_t port)
{
    // Stays the result both for an unknown id and for a refused address, so the caller cannot tell
    // the two apart.
    TervoError result = tervo::ERR_NOT_FOUND;
    UseClient(id, [&](CClient& session) {
        // Only the session's own peer may say where its events go; to anyone else the session
        // does not exist.
        const CTcpCore* socket = session.Socket();
        if (ip == nullptr || socket == nullptr || std::strcmp(socket->PeerAddress(), ip) != 0) {
            TervoLog(LOG_WARNING, id, "CDBClient::AssignEventPort",
                     "Event port assignment for client %i from ip[%s] refused: not its peer", id,
                     ip != nullptr ? ip : "");
            return;
        }
        SharedWriteGuard sessionHold(session.SessionLock());
        char oldIp[kEventAddressSize];
        std::int32_t oldPort = -1;
        if (session.GetEventAddress(oldIp, sizeof oldIp, oldPort)) {
            // The replaced address learns that its events now go elsewhere.
            session.SendEvent(id, tervo::EVT_EVENT_PORT_CHANGED, nullptr, 0, 0);
        }
        // Comes after the notice, because SendEvent writes to whichever address is registered at
        // that moment.
        result = session.SetEventAddressLocked(ip, port);
    });
    return result;
}

void CDBClient::SendClientEvent(const RequesterInfo& target, TervoId senderId, TervoEvent event,
                                const void* data, int size, TervoError error)
{
    UseClient(target.Id, [&](CClient& session) {
        if (event == tervo::EVT_UNEXPECTED_REPLY) {
            session.SendUnexpectedIoReply(data, size);
            return;
        }
        // Set whether or not the datagram can go out, so a session with no event address still
        // learns that its device is gone.
        if (IsDisconnectEvent(event)) session.DisconnectEvent().Set();
        session.SendEvent(senderId, event, data, size, error);
    });
}

void CDBClient::SendDhcpNotice(const RequesterInfo& target, const DeviceRecord& request,
                               std::uint32_t interfaceAddress, bool withdrawn)
{
    UseClient(target.Id, [&](CClient& session) {
        session.SendDhcpNotice(request, interfaceAddress, withdrawn);
    });
}

void CDBClient::PostClientReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                                const void* data, std::uint32_t size, TervoError result)
{
    const bool delivered = UseClient(requester.Id, [&](CClient& session) {
        session.PostDeviceReply(requester, header, data, size, result);
    });
    // Tells only that the session existed; a failure inside PostDeviceReply is not reported here.
    if (delivered) return;
    char label[kLabelSize];
    char preview[kDroppedReplyPreview + 1] = {};
    // A reply of 200 bytes shows its first 63, one of 10 shows all 10; the zeroed extra byte keeps
    // the preview terminated.
    const std::size_t shown = size < kDroppedReplyPreview ? size : kDroppedReplyPreview;
    if (data != nullptr && shown > 0) std::memcpy(preview, data, shown);
    TervoLog(LOG_WARNING, requester.Id, "CDBClient::PostClientReply",
             "Unable to locate client %s to process reply size[%i] data[%s]",
             GetClientStr(requester, label, sizeof label), static_cast<int>(size), preview);
}

void CDBClient::OnWatchDogTick()
{
    // Returning false keeps the entry queued for the next tick. Wait(0) only looks at the event,
    // so an unfinished session does not hold up the watchdog.
    deletion_.DeleteReady([](SessionEntry& entry) {
        char label[kLabelSize];
        entry.Session->GetLabel(label, sizeof label);
        // The finished event is the thread's last act: wait for the thread's end as well, and
        // for any writer that still pins the session.
        const bool ended =
            entry.Session->FinishedEvent().Wait(0) == platform::WaitResult::Signalled &&
            !entry.Session->Thread().IsRunning() && entry.Users == 0;
        if (!ended) {
            TervoLog(LOG_TRACE, ID_WATCHDOG, "CDBClient::OnWatchDogTick",
                     "Client[%s] not ready for deletion, defer for 1 cycle", label);
            return false;
        }
        TervoLog(LOG_TRACE, ID_WATCHDOG, "CDBClient::OnWatchDogTick", "Deleting client[%s]", label);
        return true;
    });
}

void CDBClient::DeleteAllQueued()
{
    IntrusiveList<SessionEntry> taken;
    deletion_.TakeAll(taken);
    // A writer still using a session ends within its send bound; one that does not is left
    // with its session rather than have it deleted under it.
    const std::uint32_t start = platform::TickCount();
    // The start time is shared by the whole list: if one session uses up the wait, the ones after
    // it get a single check of their count and no further wait.
    while (taken.head != nullptr) {
        std::unique_ptr<SessionEntry> entry = ListUnlink(taken, taken.head);
        while (entry->Users > 0 && platform::TickCount() - start < kClientUserWaitMs)
            platform::SleepMs(kClientUserPollMs);
        if (entry->Users > 0) {
            TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "CDBClient::DeleteAllQueued",
                     "A session still in use at teardown is left undeleted");
            // Gives up ownership, so that the end of this pass does not delete the session.
            static_cast<void>(entry.release());
        }
    }
}

// AddClient still tests each candidate against the live sessions, so a value already in use here
// cannot produce a duplicate id.
void CDBClient::SetNextId(TervoId id)
{
    SharedWriteGuard hold(lock_);
    ids_.SetNext(id);
}

// Sessions removed but not yet freed; GetClientCount no longer includes them.
std::int32_t CDBClient::GetDeletionCount()
{
    return deletion_.Count();
}
