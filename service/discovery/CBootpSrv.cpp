/*
 * Listens for controllers that ask for an address, keeps the unanswered requests in a list and
 * answers one when a client names an address for it. The server thread passes a datagram from
 * WaitForRequest to HandleRequest, which records it and tells the listeners. ReplyRequestViaConnId
 * later finds that record, makes the reply in it and sends it through the socket that heard the
 * request. requestLock_ guards the requests, the answered retries, the sockets and the notice
 * sender; notices go out after it is released. startLock_ keeps starts and stops from overlapping.
 */
#include "discovery/CBootpSrv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <arpa/inet.h>

#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ClientNotices.h"
#include "core/ConnectionString.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "discovery/BootpAddressCheck.h"
#include "net/ArpService.h"
#include "net/NetInterfaces.h"
#include "net/SocketOps.h"
#include "net/SocketWait.h"
#include "platform/Clock.h"

namespace {

constexpr const char kBootpCommandSaveAddress[] = "BN\r";
constexpr const char kBootpCommandEndHandles[] = "IHS=>-1\r";
constexpr int kHighestPort = 65535;
// Room for a dotted address with its terminator.
constexpr std::size_t kAddressTextSize = 32;

// The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
void Log(int level, const char* function, const char* text)
{
    TervoLog(level, ID_SERVER_SYSTEM, function, "%s", text);
}

// The address is in network order, as in_addr holds it.
void AddressText(std::uint32_t address, char* out, std::size_t size)
{
    in_addr value{};
    value.s_addr = address;
    sockets::FormatIpv4(value, out, size);
}

// Splits the comma-separated address list in place; returns how many addresses it holds.
int SplitAddressList(char* list, char** addresses, int capacity)
{
    int count = 0;
    for (char* walk = list; *walk != '\0' && count < capacity;) {
        char* comma = std::strchr(walk, ',');
        addresses[count++] = walk;
        if (comma == nullptr) break;
        *comma = '\0';
        walk = comma + 1;
    }
    return count;
}

// The notice is dropped when there is no registry to carry it.
void SendToRegistry(const RequesterInfo& listener, const DeviceRecord& request,
                    std::uint32_t interfaceAddress, bool withdrawn)
{
    if (ClientNotices* notices = Notices())
        notices->SendDhcpNotice(listener, request, interfaceAddress, withdrawn);
}

}  // namespace

void MakeBootpDeviceRecord(const char* connectionId, DeviceRecord& record)
{
    // The parse has to come first: the model and the serial are both worked out from the MAC it
    // puts into the record.
    ParseConnectionStr(record, connectionId);
    record.ModelId = TervoGetModelIdFromMac(record.Mac, kMacSize);
    record.Serial = TervoGetSerialFromMac(record.Mac, kMacSize);
    TervoGetModelIdStr(record.ModelId, record.Model, kModelNameSize);
}

CBootpSrv::CBootpSrv() = default;

CBootpSrv::~CBootpSrv()
{
    // Stopped before the lock is taken: the thread needs requestLock_ to finish a request, and a
    // stop that waited while holding it would hold the thread up.
    thread_.StopThread();
    platform::CriticalSectionLock hold(requestLock_);
    ListFreeAll(requests_);
    CloseSockets();
}

void CBootpSrv::SetNoticeSender(BootpNoticeSender sender)
{
    platform::CriticalSectionLock hold(requestLock_);
    noticeSender_ = std::move(sender);
}

// ---- Start and stop ------------------------------------------------------------------

void CBootpSrv::CloseSockets()
{
    // The caller holds requestLock_. Only this object's share of the list goes; a server thread
    // still waiting on a copy from Sockets() keeps the sockets alive until it lets go.
    m_lSrvList.reset();
    m_iSrvCount = 0;
}

// Gives out a share of the list, so that the server thread can wait on the sockets without holding
// the lock.
std::shared_ptr<CBootpSrv::SocketList> CBootpSrv::Sockets()
{
    platform::CriticalSectionLock hold(requestLock_);
    return m_lSrvList;
}

// Opens one socket for each network device. The first failure on a device not yet served ends the
// work with its error, and the sockets opened so far stay in the caller's list. A host without
// addresses gives RESULT_OK and an empty list, which WaitForRequest reports as ERR_INVALID_SOURCE.
TervoError CBootpSrv::OpenSockets(SocketList& sockets)
{
    auto list = std::make_unique<char[]>(kBootpAddressListSize);
    list[0] = '\0';
    const int listed = GetLocalIpList(list.get(), kBootpAddressListSize);
    // One slot is allocated even when nothing was listed; the split still gets the real number and
    // then stores nothing.
    auto addresses = std::make_unique<char*[]>(static_cast<std::size_t>(listed > 0 ? listed : 1));
    const int count = SplitAddressList(list.get(), addresses.get(), listed);
    std::vector<std::string> devices;
    for (int i = 0; i < count; ++i) {
        TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "CBootpSrv::StartServer", "NIC IP: %s", addresses[i]);
        auto socket = std::make_unique<CUdpSrvCore>();
        const TervoError result = socket->SetupServerOnInterface(addresses[i], kBootpServerPort);
        in_addr address{};
        NetInterface entry;
        const bool found = sockets::ParseIpv4(addresses[i], address) &&
                           FindNetInterface(address, entry, kInterfaceLookupLimit);
        if (result == tervo::RESULT_OK) {
            if (found) devices.emplace_back(entry.Name);
            sockets.push_back(std::move(socket));
            continue;
        }
        // A second address of a device already served needs no socket of its own (and
        // cannot have one: the port is taken on that device by the first).
        bool served = false;
        for (const std::string& device : devices)
            served = served || (found && device == entry.Name);
        TervoLog(served ? LOG_INFO : LOG_ERROR, ID_SERVER_SYSTEM, "CBootpSrv::StartServer",
                 "Cannot listen on %s port %i: %i", addresses[i], kBootpServerPort, result);
        if (!served) return result;
    }
    return tervo::RESULT_OK;
}

// Adds a listener and starts the thread if it is not running yet. Later starts only add their
// listener, so one thread and one set of sockets serve them all.
TervoError CBootpSrv::StartServer(const RequesterInfo& requester)
{
    platform::CriticalSectionLock serialise(startLock_);
    const TervoError added = listeners_.Add(requester);
    if (added != tervo::RESULT_OK) return added;
    if (thread_.IsRunning()) {
        Log(LOG_INFO, "CBootpSrv::StartServer", "Already running");
        return tervo::RESULT_OK;
    }
    TervoError result = tervo::RESULT_OK;
    {
        platform::CriticalSectionLock hold(requestLock_);
        CloseSockets();
        // Filled as a local list and published only when OpenSockets succeeded, so Sockets()
        // cannot hand out a half-built one.
        auto sockets = std::make_shared<SocketList>();
        result = OpenSockets(*sockets);
        if (result == tervo::RESULT_OK) {
            m_iSrvCount = static_cast<int>(sockets->size());
            m_lSrvList = std::move(sockets);
        }
    }
    // The thread starts after the sockets are published: if it found no list, it would pause for
    // up to kBootpWaitMs before looking again.
    if (result == tervo::RESULT_OK)
        result = thread_.StartThread(&CBootpSrv::ProcAdminBootp, this, false);
    if (result != tervo::RESULT_OK) {
        // Undoes the Add above, so a failed start leaves no listener behind that would keep a
        // later StopServer from ending the thread.
        listeners_.Remove(requester);
        platform::CriticalSectionLock hold(requestLock_);
        CloseSockets();
    }
    return result;
}

TervoError CBootpSrv::StopServer(const RequesterInfo& requester)
{
    platform::CriticalSectionLock serialise(startLock_);
    listeners_.Remove(requester);
    if (!thread_.IsRunning()) {
        thread_.StopRestartable(0);
        return tervo::RESULT_OK;
    }
    // The thread serves all listeners, so only the stop that leaves the list empty goes on to end
    // it.
    if (GetListCount(listeners_) > 0) return tervo::RESULT_OK;
    // Done before requestLock_ is taken, for the same reason as in the destructor.
    thread_.StopRestartable(kThreadStopWaitMs);
    platform::CriticalSectionLock hold(requestLock_);
    CloseSockets();
    return tervo::RESULT_OK;
}

// ---- The server thread ---------------------------------------------------------------

// Waits up to kBootpWaitMs in slices, so that a stop is seen within one slice: a stop that
// waited for a whole wait could give up just before the thread ends, leaving the thread
// running and port 67 taken when the next session turns BOOTP on.
TervoError CBootpSrv::WaitUnlessStopped(std::vector<CNetBase*>& waitOn)
{
    const std::uint32_t start = platform::TickCount();
    for (;;) {
        // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0
        // and a present count of 0x10 give 0x20, 32 ticks.
        const std::uint32_t spent = platform::TickCount() - start;
        if (spent >= static_cast<std::uint32_t>(kBootpWaitMs)) return tervo::ERR_TIMEOUT;
        const std::uint32_t left = static_cast<std::uint32_t>(kBootpWaitMs) - spent;
        // The last slice shrinks to the time left, so the slices together do not ask for more than
        // kBootpWaitMs.
        const int slice = static_cast<int>(left < kBootpStopCheckMs ? left : kBootpStopCheckMs);
        const TervoError waited =
            WaitForReadable(waitOn.data(), static_cast<int>(waitOn.size()), slice);
        if (waited != tervo::ERR_TIMEOUT) return waited;
        // A stop is reported as a timeout, which sends ProcAdminBootp back to its loop condition,
        // where the stop event is tested.
        if (thread_.StopEvent().Wait(0) != platform::WaitResult::Timeout) return tervo::ERR_TIMEOUT;
    }
}

// Returns the size of one datagram, 0 when no socket gave one, or an error code. One datagram is
// taken per call, from the first readable socket in list order; what waits on the others is left
// for the next calls.
TervoError CBootpSrv::WaitForRequest(std::uint8_t* buffer, std::uint32_t& interfaceAddress)
{
    // This share must last as long as waitOn, which holds bare pointers to the sockets, since
    // StopServer may close the list meanwhile.
    const std::shared_ptr<SocketList> sockets = Sockets();
    if (!sockets) return tervo::ERR_CLOSED;
    if (sockets->empty()) return tervo::ERR_INVALID_SOURCE;
    std::vector<CNetBase*> waitOn;
    for (const auto& socket : *sockets)
        waitOn.push_back(socket.get());
    const TervoError waited = WaitUnlessStopped(waitOn);
    if (waited != tervo::RESULT_OK) return waited;
    for (const auto& socket : *sockets) {
        if (!socket->IsSetUp()) continue;
        CNetBase* one[] = {socket.get()};
        // The long wait does not tell which socket is readable, so each is asked again with no
        // wait before it is read.
        if (WaitForReadable(one, 1, 0) != tervo::RESULT_OK) continue;
        const TervoError received = socket->RecvFrom(buffer, kBootpPacketSize, nullptr, 0, nullptr);
        // A failed read passes on to the next socket, so one bad interface does not keep the
        // others from being heard.
        if (received < 0) continue;
        interfaceAddress = socket->InterfaceAddress().sin_addr.s_addr;
        return received;
    }
    // HandleRequest drops this 0 as a datagram below the smallest size.
    return 0;
}

TervoError CBootpSrv::ProcAdminBootp(std::unique_ptr<ThreadStartBlock> block)
{
    // Both pointers are taken out before the block is freed; nothing may read the block after the
    // reset.
    CThreadCore* core = block->Core;
    auto* server = static_cast<CBootpSrv*>(block->Argument);
    block.reset();
    Log(LOG_INFO, "ProcAdminBootp", "Admin BOOTP server started");
    std::uint8_t packet[kBootpPacketSize];
    while (core->StopEvent().Wait(0) == platform::WaitResult::Timeout) {
        std::uint32_t interfaceAddress = 0;
        const TervoError size = server->WaitForRequest(packet, interfaceAddress);
        if (size == tervo::ERR_TIMEOUT) continue;
        if (size == tervo::ERR_INVALID_SOURCE || size == tervo::ERR_CLOSED) {
            // Nothing to wait on: pause on the stop event instead of spinning.
            core->StopEvent().Wait(kBootpWaitMs);
            continue;
        }
        if (size < 0) {
            TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ProcAdminBootp", "Error %i", size);
            continue;
        }
        server->HandleRequest(packet, size, interfaceAddress);
    }
    core->StopEvent().Set();
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcAdminBootp", "Exit with %i", 0);
    return tervo::RESULT_OK;
}

void CBootpSrv::HandleRequest(const std::uint8_t* packet, int size, std::uint32_t interfaceAddress)
{
    // Tested before anything is read: the MAC starts at byte 28, and the transaction and the
    // options are also only there in a datagram of full header size.
    if (size < kBootpMinRequestSize) {
        TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "ProcAdminBootp", "invalid size %i", size);
        return;
    }
    std::uint8_t mac[kMacSize];
    ReadBootpMac(packet, mac);
    // Other vendors' BOOTP clients share the network; their requests are left without a record, a
    // notice or a log line.
    if (!HasBootpOui(mac)) return;
    char connectionId[kBootpConnectionIdSize];
    MakeBootpConnectionId(mac, connectionId, sizeof connectionId);
    DeviceRecord record;
    MakeBootpDeviceRecord(connectionId, record);
    {
        // The retry check and the record are one step under the request lock. Apart, an
        // assignment could end and free its request between them, and a retry judged "not
        // answered" just before would record the served controller anew.
        platform::CriticalSectionLock hold(requestLock_);
        // requestLock_ must be re-entrant, because IsAnsweredRetry and UpdateRequest take it again
        // on this thread.
        if (IsAnsweredRetry(packet)) return;
        // The offset of 4 skips the "mac:" in front of the address.
        TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcAdminBootp",
                 "DHCP request from %s Model[%s] Serial[%i]", connectionId + 4, record.Model,
                 static_cast<int>(record.Serial));
        UpdateRequest(mac, packet, size, interfaceAddress, connectionId);
    }
    // Sent for each accepted datagram, so a controller that keeps asking is announced again with
    // each retry.
    SendNotices(record, interfaceAddress, false);
}

// ---- Requests ------------------------------------------------------------------------

TervoError CBootpSrv::UpdateRequest(const std::uint8_t* mac, const std::uint8_t* packet, int size,
                                    std::uint32_t interfaceAddress, const char* connectionId)
{
    if (size < 0) return tervo::ERR_INVALID_ARGUMENT;
    platform::CriticalSectionLock hold(requestLock_);
    // There is one entry per MAC. A repeat replaces the packet and the interface and restarts the
    // idle count, so the reply carries the newest transaction and leaves where the controller was
    // last heard.
    for (BootpRequest* walk = requests_.head; walk != nullptr; walk = walk->next) {
        if (std::memcmp(walk->Mac, mac, kMacSize) != 0) continue;
        walk->SetPacket(packet, size);
        walk->Interface = interfaceAddress;
        return tervo::RESULT_OK;
    }
    // The nothrow form turns a lack of memory into a result code instead of an exception on the
    // server thread.
    std::unique_ptr<BootpRequest> request(new (std::nothrow) BootpRequest);
    if (!request) return tervo::ERR_NO_MEMORY;
    std::memcpy(request->Mac, mac, kMacSize);
    FormatTo(request->ConnectionId, sizeof request->ConnectionId, "%s", connectionId);
    request->SetPacket(packet, size);
    request->Interface = interfaceAddress;
    ListInsert(requests_, std::move(request), requests_.head);
    return tervo::RESULT_OK;
}

// The caller must hold requestLock_ for as long as it uses the result, which points into the list.
// The comparison is case-sensitive, so an id with lower-case hexadecimal digits is not found.
BootpRequest* CBootpSrv::FindRequest(const char* connectionId)
{
    if (connectionId == nullptr) return nullptr;
    for (BootpRequest* walk = requests_.head; walk != nullptr; walk = walk->next) {
        if (std::strcmp(walk->ConnectionId, connectionId) == 0) return walk;
    }
    return nullptr;
}

// The unlinked entry is destroyed on return, so the caller's pointer is dead afterwards. The
// result is RESULT_OK in either case.
TervoError CBootpSrv::FreeRequest(BootpRequest* request)
{
    platform::CriticalSectionLock hold(requestLock_);
    std::unique_ptr<BootpRequest> taken = ListUnlink(requests_, request);
    if (taken) taken->Clear();
    return tervo::RESULT_OK;
}

bool CBootpSrv::CopyRequest(const char* connectionId, BootpRequest& copy)
{
    platform::CriticalSectionLock hold(requestLock_);
    const BootpRequest* found = FindRequest(connectionId);
    if (found == nullptr) return false;
    // Copied field by field so that the list links of the copy stay its own; taking over those of
    // the entry would point it into the live list.
    std::memcpy(copy.ConnectionId, found->ConnectionId, sizeof copy.ConnectionId);
    std::memcpy(copy.Mac, found->Mac, sizeof copy.Mac);
    std::memcpy(copy.Packet, found->Packet, sizeof copy.Packet);
    copy.Size = found->Size;
    copy.IdleTicks = found->IdleTicks;
    copy.Interface = found->Interface;
    return true;
}

bool CBootpSrv::RemoveRequestByMac(const std::uint8_t* mac)
{
    platform::CriticalSectionLock hold(requestLock_);
    for (BootpRequest* walk = requests_.head; walk != nullptr; walk = walk->next) {
        if (std::memcmp(walk->Mac, mac, kMacSize) == 0) {
            // This frees walk, so the loop has to end here and not read its next link. The result
            // is true even when no entry had the MAC.
            FreeRequest(walk);
            break;
        }
    }
    return true;
}

int CBootpSrv::RequestCount()
{
    platform::CriticalSectionLock hold(requestLock_);
    return ListCount(requests_);
}

namespace {

// The copy avoids a misaligned read. The byte order stays as sent, which is enough because the
// value is only compared for equality.
std::uint32_t ReadTransaction(const std::uint8_t* packet)
{
    std::uint32_t transaction = 0;
    std::memcpy(&transaction, packet + kBootpTransactionOffset, sizeof transaction);
    return transaction;
}

}  // namespace

// The server thread reads a retry before it waits for the assignment under way to let go of
// the request lock; without this the retry would record the controller anew, just after it
// was served, and every listener would be told of a request nobody needs to answer.
bool CBootpSrv::IsAnsweredRetry(const std::uint8_t* packet)
{
    std::uint8_t mac[kMacSize];
    ReadBootpMac(packet, mac);
    const std::uint32_t transaction = ReadTransaction(packet);
    platform::CriticalSectionLock hold(requestLock_);
    for (const AnsweredRequest& answered : answered_) {
        // Both must match: a new transaction from a MAC that was already served is a new request
        // and goes through.
        if (answered.Transaction != transaction || std::memcmp(answered.Mac, mac, kMacSize) != 0)
            continue;
        TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "ProcAdminBootp",
                 "Ignoring a retry of the answered request of %2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X",
                 mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        return true;
    }
    return false;
}

void CBootpSrv::RememberAnswered(const BootpRequest& request)
{
    AnsweredRequest answered;
    std::memcpy(answered.Mac, request.Mac, kMacSize);
    // Still the controller's own number, although the reply was built in this packet:
    // MakeBootpReply changes bytes 0, 16 to 19 and 240 onwards, and the transaction is at 4 to 7.
    answered.Transaction = ReadTransaction(request.Packet);
    platform::CriticalSectionLock hold(requestLock_);
    // A MAC has one entry, so a newer answer replaces the older transaction and the list does not
    // grow with repeated assignments.
    for (AnsweredRequest& earlier : answered_) {
        if (std::memcmp(earlier.Mac, answered.Mac, kMacSize) != 0) continue;
        earlier = answered;
        return;
    }
    answered_.push_back(answered);
}

// The caller holds requestLock_. Once an entry is dropped here, a late retry with its transaction
// is recorded as a new request.
void CBootpSrv::AgeAnsweredLocked()
{
    for (AnsweredRequest& answered : answered_)
        ++answered.IdleTicks;
    answered_.erase(std::remove_if(answered_.begin(), answered_.end(),
                                   [](const AnsweredRequest& answered) {
                                       return answered.IdleTicks >= BOOTP_IDLE_TICKS;
                                   }),
                    answered_.end());
}

// ---- Notices -------------------------------------------------------------------------

std::int32_t CBootpSrv::CopyListeners(std::unique_ptr<RequesterInfo[]>& listeners)
{
    // The two extra slots leave room for listeners that join between this count and the copy.
    const std::int32_t count = GetListCount(listeners_) + 2;
    listeners.reset(new (std::nothrow) RequesterInfo[static_cast<std::size_t>(count)]);
    // Without memory for the copy, nobody is told of this request.
    if (!listeners) return 0;
    return listeners_.CopyOut(listeners.get(), count);
}

void CBootpSrv::SendNotice(const RequesterInfo& listener, const DeviceRecord& request,
                           std::uint32_t interfaceAddress, bool withdrawn)
{
    // Copied under the lock and called outside it, so a slow sender does not hold up the request
    // list, and SetNoticeSender may replace the original during the call.
    BootpNoticeSender sender;
    {
        platform::CriticalSectionLock hold(requestLock_);
        sender = noticeSender_;
    }
    if (sender)
        sender(listener, request, interfaceAddress, withdrawn);
    else
        SendToRegistry(listener, request, interfaceAddress, withdrawn);
}

void CBootpSrv::SendNotices(const DeviceRecord& request, std::uint32_t interfaceAddress,
                            bool withdrawn)
{
    // The loop works on a copy, so listeners may join or leave while notices are being sent.
    std::unique_ptr<RequesterInfo[]> listeners;
    const std::int32_t count = CopyListeners(listeners);
    for (std::int32_t i = 0; i < count; ++i)
        SendNotice(listeners[i], request, interfaceAddress, withdrawn);
}

// Tells the listeners that a request is withdrawn. It must run before the request is removed,
// since it takes the id and the interface from the list and does nothing for a MAC it cannot find
// there.
void CBootpSrv::NotifyClients(const std::uint8_t* mac)
{
    char connectionId[kBootpConnectionIdSize] = {};
    std::uint32_t interfaceAddress = 0;
    {
        platform::CriticalSectionLock hold(requestLock_);
        const BootpRequest* found = nullptr;
        for (const BootpRequest* walk = requests_.head; walk != nullptr && found == nullptr;
             walk = walk->next) {
            if (std::memcmp(walk->Mac, mac, kMacSize) == 0) found = walk;
        }
        if (found == nullptr) return;
        // Copied out because the entry may be freed as soon as the lock is released.
        std::memcpy(connectionId, found->ConnectionId, sizeof connectionId);
        interfaceAddress = found->Interface;
    }
    DeviceRecord record;
    MakeBootpDeviceRecord(connectionId, record);
    SendNotices(record, interfaceAddress, true);
}

void CBootpSrv::NotifyRequestViaConnId(const char* connectionId)
{
    DeviceRecord record;
    // The search goes by the MAC in the id, not by the id's text as in FindRequest.
    ParseConnectionStr(record, connectionId);
    NotifyClients(record.Mac);
}

void CBootpSrv::OnWatchdogTick()
{
    std::vector<std::pair<DeviceRecord, std::uint32_t>> dropped;
    {
        platform::CriticalSectionLock hold(requestLock_);
        AgeAnsweredLocked();
        BootpRequest* walk = requests_.head;
        while (walk != nullptr) {
            // Read now, because FreeRequest may destroy walk further down.
            BootpRequest* next = walk->next;
            // Counted first, then compared: with a limit of 3, a request would be dropped at the
            // third tick after its last datagram, as SetPacket sets the count back to 0.
            if (++walk->IdleTicks >= BOOTP_IDLE_TICKS) {
                TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "CBootpSrv::OnWatchdogTick",
                         "Remove BOOTP Request %s due to idle timeout", walk->ConnectionId);
                dropped.emplace_back();
                // The notice's record is made before FreeRequest, which wipes the connection id.
                MakeBootpDeviceRecord(walk->ConnectionId, dropped.back().first);
                dropped.back().second = walk->Interface;
                FreeRequest(walk);
            }
            walk = next;
        }
    }
    // Sent after the request lock is let go, like every other notice: a session thread
    // that holds the client registry never waits here behind an assignment's ARP probes.
    for (const auto& item : dropped)
        SendNotices(item.first, item.second, true);
}

// ---- Interfaces ----------------------------------------------------------------------

int CBootpSrv::InterfaceCount()
{
    platform::CriticalSectionLock hold(requestLock_);
    return m_iSrvCount;
}

int CBootpSrv::GetInterfaceList(BootpInterfaceEntry* entries, int maximum)
{
    if (entries == nullptr) return 0;
    platform::CriticalSectionLock hold(requestLock_);
    if (!m_lSrvList) return 0;
    int count = 0;
    for (const auto& socket : *m_lSrvList) {
        // Interfaces beyond maximum are left out without an error; a maximum of 0 or less writes
        // nothing.
        if (count >= maximum) break;
        BootpInterfaceEntry& entry = entries[count++];
        entry = BootpInterfaceEntry{};
        entry.Address = socket->InterfaceAddress().sin_addr.s_addr;
        sockets::FormatIpv4(socket->InterfaceAddress().sin_addr, entry.AddressText,
                            sizeof entry.AddressText);
        sockets::FormatIpv4(socket->Netmask().sin_addr, entry.Netmask, sizeof entry.Netmask);
        sockets::FormatIpv4(socket->BroadcastAddress().sin_addr, entry.Broadcast,
                            sizeof entry.Broadcast);
    }
    return count;
}

// ---- Assignment ----------------------------------------------------------------------

CUdpSrvCore* CBootpSrv::FindSocketLocked(std::uint32_t interfaceAddress)
{
    if (!m_lSrvList) return nullptr;
    for (const auto& socket : *m_lSrvList) {
        const std::uint32_t own = socket->InterfaceAddress().sin_addr.s_addr;
        TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "CBootpSrv::ReplyRequestViaConnId",
                 "Check Interface %X vs %X", own, interfaceAddress);
        if (own == interfaceAddress) return socket.get();
    }
    return nullptr;
}

namespace {

// The commands that make a controller keep the address it was just given, from a temporary
// socket; a failure here is not reported, the controller already has its address.
void SendKeepAddressCommands(const char* address)
{
    CUdpSrvCore socket;
    // Starts at a random port of the range and moves up until one can be opened. The search may
    // run past the range, up to port 65535; if none opens, no command is sent.
    int port = kBootpCommandPortBase + std::rand() % kBootpCommandPortRange;
    while (port <= kHighestPort && socket.SetupServer(nullptr, port) != tervo::RESULT_OK)
        ++port;
    if (!socket.IsSetUp()) return;
    // The length leaves out the string's terminator: "BN\r" goes out as 3 bytes.
    socket.SendTo(kBootpCommandSaveAddress, sizeof kBootpCommandSaveAddress - 1, address,
                  kControllerCommandPort);
    platform::SleepMs(kBootpCommandGapMs);
    socket.SendTo(kBootpCommandEndHandles, sizeof kBootpCommandEndHandles - 1, address,
                  kControllerCommandPort);
    // The socket closes on return; the pause keeps it open a little longer after the last command.
    platform::SleepMs(kBootpCommandGapMs);
}

}  // namespace

// Gives the address to the controller and checks that it was taken. The caller holds requestLock_
// through both ARP probes and all pauses, so anything else that needs the lock waits that long.
TervoError CBootpSrv::AssignLocked(BootpRequest& request, const char* address, std::uint32_t value)
{
    const char* function = "CBootpSrv::ReplyRequestViaConnId";
    TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, function, "Removing ARP record %s", address);
    RemoveArpRecord(address);
    TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, function, "Sending ARP to %s", address);
    // The same probe is read two ways: an answer now means that another host has the address,
    // while an answer after the reply means that the controller took it.
    if (SendArpPkt(address, nullptr, nullptr)) {
        Log(LOG_ERROR, function, "Has ARP reply, IP already used.");
        return tervo::ERR_IP_EXISTS;
    }
    RemoveArpRecord(address);
    // Built in the stored packet itself. After a later failure the request can be answered again,
    // because a second call simply overwrites the address.
    MakeBootpReply(request.Packet, value);

    CUdpSrvCore* socket = FindSocketLocked(request.Interface);
    if (socket == nullptr) return tervo::ERR_NETWORK_SUBSYSTEM;
    Log(LOG_DEBUG, function, "sending bootp data");
    const TervoError sent =
        socket->SendTo(request.Packet, static_cast<int>(request.Size), nullptr, kBootpClientPort);
    if (sent != tervo::RESULT_OK) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, function, "Failed to send DHCP response: %i", sent);
        return sent;
    }
    // Gives the controller time to take up the address before it is probed.
    platform::SleepMs(kBootpSettleMs);
    if (!SendArpPkt(address, nullptr, nullptr)) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, function, "No ARP reply from %s", address);
        // The reply went out but nothing confirms it. The caller does not remember it as answered,
        // so the next retry refreshes the request as usual.
        return tervo::ERR_IP_NOT_FOUND;
    }
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, function, "Has ARP reply from %s, sending commands",
             address);
    SendKeepAddressCommands(address);
    return tervo::RESULT_OK;
}

// Success leaves the request in the list; it goes with FreeRequest, RemoveRequestByMac or the idle
// count.
TervoError CBootpSrv::ReplyRequestViaConnId(const char* connectionId, const char* address)
{
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "CBootpSrv::ReplyRequestViaConnId",
             "Assigning %s with IP %s", connectionId != nullptr ? connectionId : "",
             address != nullptr ? address : "");
    in_addr value{};
    if (!IsAssignableControllerAddress(address, value)) return tervo::ERR_INVALID_ARGUMENT;
    char dotted[kAddressTextSize];
    // Written anew from the parsed value, so that the probes and the commands use the very address
    // the reply carries.
    AddressText(value.s_addr, dotted, sizeof dotted);

    // Held from the search to the end of the assignment, so the watchdog cannot free the request
    // while AssignLocked works on it.
    platform::CriticalSectionLock hold(requestLock_);
    BootpRequest* request = FindRequest(connectionId);
    // A null connection id also ends here, as FindRequest finds nothing for it.
    if (request == nullptr) return tervo::ERR_NO_DATA;
    const TervoError result = AssignLocked(*request, dotted, value.s_addr);
    // Recorded before the lock is released, so a retry waiting for it in HandleRequest is
    // recognised as answered.
    if (result == tervo::RESULT_OK) RememberAnswered(*request);
    return result;
}
