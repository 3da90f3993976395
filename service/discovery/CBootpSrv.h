#pragma once
// The BOOTP server. While at least one client session has asked for it, it listens on UDP
// port 67 of every local IPv4 interface for controllers that have no address yet. It never
// answers by itself: it records each request, tells the listening sessions, and waits for a
// person to pick an address (CONFIG IP), which ReplyRequestViaConnId then hands out.
// Requests that are neither answered nor repeated are dropped by the watchdog.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"
#include "core/ClientList.h"
#include "core/CThreadCore.h"
#include "core/DeviceRecord.h"
#include "core/IntrusiveList.h"
#include "core/RequesterInfo.h"
#include "discovery/BootpRequest.h"
#include "net/CUdpSrvCore.h"
#include "platform/CriticalSection.h"

// Watchdog ticks after which an unanswered, unrepeated request is dropped.
constexpr std::uint32_t BOOTP_IDLE_TICKS = 15;
// One wait of the server thread for a request, and its pause when it has nothing to wait on.
constexpr int kBootpWaitMs = 1000;
// How soon the server thread sees a stop while it waits for a request.
constexpr std::uint32_t kBootpStopCheckMs = 50;
// Between sending the reply and asking whether the controller took the address.
constexpr std::uint32_t kBootpSettleMs = 200;
// Between the commands that make the controller keep its new address.
constexpr std::uint32_t kBootpCommandGapMs = 100;
// The temporary socket for those commands: a port from this base plus rand() % range.
constexpr int kBootpCommandPortBase = 10000;
constexpr int kBootpCommandPortRange = 100;
constexpr int kControllerCommandPort = tervo::CONTROLLER_PORT;
// Capacity of the local address list the server reads at start.
constexpr int kBootpAddressListSize = 10240;

constexpr std::size_t kBootpInterfaceTextSize = 32;

// What LIST NIC shows of one interface the server listens on.
struct BootpInterfaceEntry {
    std::uint32_t Address = 0;  // network order
    char AddressText[kBootpInterfaceTextSize] = {};
    char Netmask[kBootpInterfaceTextSize] = {};
    char Broadcast[kBootpInterfaceTextSize] = {};
};

// Delivers one notice about a request to one listening session: a new request, or one that
// was withdrawn (answered, found on the network or gone idle).
using BootpNoticeSender =
    std::function<void(const RequesterInfo& listener, const DeviceRecord& request,
                       std::uint32_t interfaceAddress, bool withdrawn)>;

class CBootpSrv
{
public:
    CBootpSrv();
    ~CBootpSrv();
    CBootpSrv(const CBootpSrv&) = delete;
    CBootpSrv& operator=(const CBootpSrv&) = delete;

    // Adds the session to the listeners and starts the server unless it runs. Fails, leaving
    // the server stopped and the session not listening, when a server socket cannot be set up
    // (port 67 taken, no privilege): the caller learns that it would hear nothing.
    TervoError StartServer(const RequesterInfo& requester);
    // Removes the session; the last listener stops the server. 0.
    TervoError StopServer(const RequesterInfo& requester);
    bool IsRunning() const { return thread_.IsRunning(); }

    // Waits up to kBootpWaitMs on every server socket and receives one datagram (up to
    // kBootpPacketSize bytes are copied to buffer). Its whole size and the receiving
    // interface; -201 after the time-out (or sooner once the server is told to stop), -202
    // without a usable socket, -14 without sockets, 0 when no socket yielded a datagram.
    TervoError WaitForRequest(std::uint8_t* buffer, std::uint32_t& interfaceAddress);
    // Takes one datagram the server thread received: size is its whole length, of which packet
    // holds the first kBootpPacketSize bytes at most. A request from a controller (long enough,
    // the vendor prefix, not a retry of one already answered) is recorded and the listeners
    // are told; anything else is dropped.
    void HandleRequest(const std::uint8_t* packet, int size, std::uint32_t interfaceAddress);
    // Records a request (or refreshes the one of the same MAC). 0; -100 for a negative size;
    // -98 without memory.
    TervoError UpdateRequest(const std::uint8_t* mac, const std::uint8_t* packet, int size,
                             std::uint32_t interfaceAddress, const char* connectionId);
    // Gives the controller of this request the address (see the assignment results: -100,
    // -203, -509, -11, the send error, -510).
    TervoError ReplyRequestViaConnId(const char* connectionId, const char* address);
    // Tells the listeners that the request of this connection id is withdrawn.
    void NotifyRequestViaConnId(const char* connectionId);
    // Tells the listeners that the request of this MAC is withdrawn (nothing without one).
    void NotifyClients(const std::uint8_t* mac);
    bool RemoveRequestByMac(const std::uint8_t* mac);
    // Under RequestLock(): the request of exactly this connection id, or none.
    BootpRequest* FindRequest(const char* connectionId);
    // Under RequestLock(): unlinks and frees the request. 0.
    TervoError FreeRequest(BootpRequest* request);
    // Copies the request of this connection id; false when there is none.
    bool CopyRequest(const char* connectionId, BootpRequest& copy);
    // One entry per server socket, up to maximum; the number filled.
    int GetInterfaceList(BootpInterfaceEntry* entries, int maximum);
    int InterfaceCount();
    int RequestCount();
    // Once a second from the watchdog: ages the requests and drops idle ones.
    void OnWatchdogTick();

    platform::CriticalSection& RequestLock() const { return requestLock_; }
    // Replaces where notices go (tests); an empty sender restores the client registry.
    void SetNoticeSender(BootpNoticeSender sender);

    // The server thread's procedure.
    static TervoError ProcAdminBootp(std::unique_ptr<ThreadStartBlock> block);

private:
    using SocketList = std::vector<std::unique_ptr<CUdpSrvCore>>;

    TervoError OpenSockets(SocketList& sockets);
    void CloseSockets();
    std::shared_ptr<SocketList> Sockets();
    TervoError WaitUnlessStopped(std::vector<CNetBase*>& waitOn);
    std::int32_t CopyListeners(std::unique_ptr<RequesterInfo[]>& listeners);
    void SendNotices(const DeviceRecord& request, std::uint32_t interfaceAddress, bool withdrawn);
    void SendNotice(const RequesterInfo& listener, const DeviceRecord& request,
                    std::uint32_t interfaceAddress, bool withdrawn);
    TervoError AssignLocked(BootpRequest& request, const char* address, std::uint32_t value);
    CUdpSrvCore* FindSocketLocked(std::uint32_t interfaceAddress);

    // A request answered with success, remembered for BOOTP_IDLE_TICKS ticks so that its
    // retries, already on their way when the answer went out, do not bring it back.
    struct AnsweredRequest {
        std::uint8_t Mac[kMacSize] = {};
        std::uint32_t Transaction = 0;
        std::uint32_t IdleTicks = 0;
    };
    bool IsAnsweredRetry(const std::uint8_t* packet);
    void RememberAnswered(const BootpRequest& request);
    void AgeAnsweredLocked();

    CThreadCore thread_;
    // Shared with the server thread for the span of one wait, so that a stop that outruns
    // the thread never closes a socket under it.
    std::shared_ptr<SocketList> m_lSrvList;
    int m_iSrvCount = 0;
    IntrusiveList<BootpRequest> requests_;   // newest first
    std::vector<AnsweredRequest> answered_;  // under the request lock
    mutable platform::CriticalSection requestLock_;
    // Serialises StartServer and StopServer, so that two sessions never open the sockets twice.
    platform::CriticalSection startLock_;
    ClientList listeners_;
    BootpNoticeSender noticeSender_;
};

// Builds the record a notice carries for a request of this connection id.
void MakeBootpDeviceRecord(const char* connectionId, DeviceRecord& record);
