#pragma once
// The registry of client sessions. It gives each session its id (2000 to 4999), finds a
// session by id for everything that has something to tell it (device replies, events, BOOTP
// notices), and deletes ended sessions one watchdog tick later.
//
// A session found here is pinned while the registry lock is held (shared), and used after the
// lock is let go: a write to a client may wait (for a bounded time) for the client to take
// its data, and the registry's other users, the listener adding a session above all, must not
// wait for that. Deletion takes only sessions that have left the registry and that nobody
// pins any more, so none is deleted under a sender.
// Lock order: the deletion list's lock, the registry lock, a session's lock, its send lock;
// the log lock last. Nobody waits for a session thread, nor writes to a client, while holding
// the registry lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/ClientNotices.h"
#include "core/CSharedLock.h"
#include "core/DeletionList.h"
#include "core/DeviceRecord.h"
#include "core/IdRange.h"
#include "core/IntrusiveList.h"
#include "core/RequesterInfo.h"
#include "core/ServiceNames.h"
#include "platform/CriticalSection.h"

class CClient;

constexpr int kClientBucketCount = 128;
// Ids handed out before AddClient gives up: every id of the range.
constexpr int kClientIdTries = 3000;
// Pause of the registry's destruction before it deletes the stopped sessions.
constexpr std::uint32_t kClientTeardownPauseMs = 1000;

// A registered or a deleted session: the owned session and the links of its chain.
struct SessionEntry : ListLinks<SessionEntry> {
    std::unique_ptr<CClient> Session;
    std::atomic<int> Users{0};  // threads using the session outside the registry lock
};

class CDBClient : public ClientNotices
{
public:
    // Ids start at a random place of 2000..4999.
    CDBClient();
    // Stops every session, pauses, then deletes them all.
    ~CDBClient();
    CDBClient(const CDBClient&) = delete;
    CDBClient& operator=(const CDBClient&) = delete;

    // Gives the session an id, enters it and starts its session thread. 0; -100 without a
    // session; -98 without memory; -97 when every id is in use. On failure the session is
    // handed back in `session` (not consumed).
    TervoError AddClient(std::unique_ptr<CClient>& session);
    // Takes the session out of the registry, stops it and queues it for deletion. 0.
    TervoError RemoveClient(TervoId id);
    // The same for every session. 0.
    TervoError RemoveAllClients();

    // Runs use on the session with this id, pinned (not under the registry lock). False when
    // there is none.
    bool UseClient(TervoId id, const std::function<void(CClient&)>& use);
    // Runs use on every registered session in turn, under the registry lock (shared).
    void ForEachClient(const std::function<void(CClient&)>& use);
    std::int32_t GetClientCount();

    // Stores the event address of a session (the registration datagram). The address must be
    // that of the session's own TCP peer. 0; -200 no such session (or another peer);
    // -98 without memory.
    TervoError AssignEventPort(TervoId id, const char* ip, std::int32_t port);

    // One event datagram to the target session; sender's first field (a DeviceRecord's Id)
    // is the SenderId. EVT_UNEXPECTED_REPLY goes through the session's own writer. Data over
    // one datagram (1012 bytes) is refused with a WARNING.
    void SendClientEvent(const RequesterInfo& target, TervoId senderId, TervoEvent event,
                         const void* data, int size, TervoError error) override;
    using ClientNotices::SendClientEvent;
    // A BOOTP notice to the target session; nothing when it is gone.
    void SendDhcpNotice(const RequesterInfo& target, const DeviceRecord& request,
                        std::uint32_t interfaceAddress, bool withdrawn) override;
    // Hands a device reply to the requesting session (CClient::PostDeviceReply: written at
    // once when the session awaits just this one, else a copy queued); dropped with a WARNING
    // when the session is gone.
    void PostClientReply(const RequesterInfo& requester, const tervo::DataHeader& header,
                         const void* data, std::uint32_t size, TervoError result) override;

    // Watchdog step (once a second): deletes the queued sessions whose thread has ended and
    // defers the others to the next tick.
    void OnWatchDogTick();

    // For tests: the next id candidate, and the sessions waiting for deletion.
    void SetNextId(TervoId id);
    std::int32_t GetDeletionCount();

private:
    SessionEntry* FindClientLocked(TervoId id);
    std::unique_ptr<SessionEntry> UnlinkLocked(SessionEntry* entry);
    void DeleteAllQueued();

    CSharedLock lock_;  // the registry lock
    IntrusiveList<SessionEntry> buckets_[kClientBucketCount];
    IdRange ids_{ID_CLIENT_FIRST, ID_CLIENT_LAST};  // under lock_
    DeletionList<SessionEntry> deletion_;           // removed, waiting for their thread
};
