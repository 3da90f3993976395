// A binary session's request packets as they come off the socket, taken through the session:
// the packet reader with its checks of version, marker and lengths, then the dispatch of each
// request (the command handlers, DATA to the attached device) and the answers to the device's
// replies, one request after the other until the peer has closed.
//
// The session is the service's own, over one end of a socket pair, in BINARY mode. Its device
// connections are registry entries whose I/O thread ends as soon as it starts; this program
// plays the device between the steps and answers every request queued on them at once, so no
// step waits for a reply, and takes the connections out of the registry after the last step,
// so no input waits for another thread to wake. The commands that would reach the network (a
// search for controllers, the BOOTP server's port) are read and checked but not run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "client/CClient.h"
#include "client/ClientModeBinary.h"
#include "client/ClientModes.h"
#include "client/PendingReplies.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/CThreadCore.h"
#include "core/RequestItem.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "net/CTcpCore.h"
#include "net/SocketHandle.h"
#include "net/SocketOps.h"
#include "ServiceGlobals.h"
#include "SmallQuarantine.h"

using namespace tervo;

namespace {

constexpr TervoId kSessionId = 2001;
constexpr char kPeerName[] = "cln:tcp:127.0.0.1:50123";
// The whole input is sent before the session reads: more than the pair holds is cut.
constexpr std::size_t kMostBytes = 65536;
constexpr int kPairBufferBytes = 1 << 20;
// Requests one input may make (each packet is at least a preamble).
constexpr int kMostSteps = 4096;
// The stand-in device's answer, by the request's sequence id.
constexpr std::uint8_t kAnswerKinds = 4;
// Waiting for the I/O threads of one input's connections to be seen ended: they have as a
// rule by then; a few turns of the scheduler for one that has not, then short sleeps (on a
// busy machine a new thread may wait a while for its turn).
constexpr int kLeaveYields = 16;
constexpr std::chrono::microseconds kLeavePause{100};
constexpr std::chrono::seconds kLeaveWait{5};

// The device connections' I/O thread ends at once: requests stay queued for PlayDevice, and
// EndConnections takes the connection out of the registry. (A thread that waited for its stop
// would make every input that connects wait for it to wake and to be seen ended.)
TervoError StandInIoThread(std::unique_ptr<ThreadStartBlock>)
{
    return RESULT_OK;
}

// Answers one request of the session as a controller link would: the data echoed, a failure,
// or in the delay modes a partial reply first. KILL is taken without an answer, and a request
// of no session (a CONNECT elsewhere leaving its old connection) is answered to nobody. True
// when a reply was posted.
bool Answer(CClient& session, const RequestItem& request)
{
    if (request.Requester.Id != kSessionId || request.Header.Cmd == CMD_KILL) return false;
    CRequestQueue& replies = session.Replies();
    const std::uint8_t* data = request.Data.get();
    switch (request.Header.Id % kAnswerKinds) {
    case 0:
        replies.PostData(request.Requester, request.Header, data, request.Size, RESULT_OK);
        break;
    case 1:
        replies.PostData(request.Requester, request.Header, static_cast<const void*>(nullptr), 0,
                         ERR_TIMEOUT);
        break;
    case 2: {
        DataHeader other = request.Header;
        other.Id = static_cast<std::uint8_t>(other.Id + 1);
        replies.PostData(request.Requester, other, data, request.Size, RESULT_OK);
        break;
    }
    default: {
        const std::uint32_t half = request.Size / 2;
        replies.PostData(request.Requester, request.Header, data, half, MORE_DATA);
        replies.PostData(request.Requester, request.Header, data ? data + half : nullptr,
                         request.Size - half, RESULT_OK);
        break;
    }
    }
    return true;
}

// Takes every request queued on the session's attached connection and answers it; the reply
// the session waits for is posted even when no request reached a device.
void PlayDevice(CClient& session)
{
    char connection[kConnectionStrSize];
    session.GetConnectionString(connection, sizeof connection);
    bool answered = false;
    if (connection[0] != '\0') {
        Globals()->ConnectionRegistry().UseConnection(connection, [&](CConnection& device) {
            while (std::unique_ptr<RequestItem> item = device.Requests.Take()) {
                answered = Answer(session, *item) || answered;
                FreeRequestItem(std::move(item));
            }
        });
    }
    if (!answered) {
        RequesterInfo requester;
        session.GetRequesterInfo(requester);
        session.Replies().PostData(requester, session.PendingHeader,
                                   static_cast<const void*>(nullptr), 0, ERR_CLOSED);
    }
}

// The requests whose handlers reach beyond this process.
bool ReachesTheNetwork(const DataHeader& header)
{
    if (header.Cmd == CMD_LIST) return header.Type != TYPE_NIC;
    return header.Cmd == CMD_CONFIG && header.Type == TYPE_BOOTP;
}

// Reads (and throws away) what the session wrote, so that its writes never block.
void Drain(int peer)
{
    char chunk[65536];
    while (::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
    }
}

std::unique_ptr<CClient> MakeSession(int fd)
{
    auto core = std::make_unique<CTcpCore>();
    in_addr loopback{};
    sockets::ParseIpv4("127.0.0.1", loopback);
    const sockaddr_in address = sockets::MakeIpv4Address(loopback, 50123);
    if (core->Attach(sockets::SocketHandle(fd), &address) != RESULT_OK) return nullptr;
    RequesterInfo requester;
    std::strcpy(requester.Name, kPeerName);
    requester.Kind = REQUESTER_IO_CLIENT;
    requester.Transport = REQUESTER_TRANSPORT_TCP;
    auto session = std::make_unique<CClient>(requester, std::move(core));
    session->SetId(kSessionId);
    session->SwitchIoMode(SESSION_BINARY);
    return session;
}

// One step of the session thread in BINARY mode.
TervoError Step(CClient& session)
{
    if (session.AwaitingReply) {
        PlayDevice(session);
        WaitForIoReply(session);
        return RESULT_OK;
    }
    ProcPendingReplies(session);
    BinaryRequest request;
    const TervoError read = ReadCmdTcp(session.Socket(), request);
    if (read != RESULT_OK) return read == ERR_TIMEOUT ? RESULT_OK : read;
    if (request.HasHeader && request.Header.DataSize > 0 && !request.Data) std::abort();
    if (ReachesTheNetwork(request.Header)) return RESULT_OK;
    return DispatchBinaryRequest(session, request);
}

// The connections the input opened leave the registry, and their entries are deleted once
// their I/O threads are seen to have ended, all before the next input.
void EndConnections()
{
    CDBConnection& registry = Globals()->ConnectionRegistry();
    if (registry.GetConnectionCount() == 0 && registry.GetDeletionCount() == 0) return;
    // Frees the entries that never got a connection; the rest leave one by one.
    RequesterInfo nobody;
    registry.DisconnectAll(nobody);
    std::vector<DeviceRecord> records(static_cast<std::size_t>(registry.GetConnectionCount()));
    records.resize(static_cast<std::size_t>(
        registry.CopyDeviceRecords(records.data(), static_cast<std::int32_t>(records.size()))));
    for (const DeviceRecord& record : records)
        registry.RemoveConnection(record);
    const auto deadline = std::chrono::steady_clock::now() + kLeaveWait;
    for (int turn = 0; std::chrono::steady_clock::now() < deadline; ++turn) {
        registry.OnWatchDogTick();
        if (registry.GetConnectionCount() == 0 && registry.GetDeletionCount() == 0) return;
        if (turn < kLeaveYields)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(kLeavePause);
    }
    std::abort();  // a connection that never leaves
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (Globals() == nullptr) std::abort();
    Globals()->ConnectionRegistry().SetIoThreadProcedure(StandInIoThread);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    for (int end : ends) {
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kPairBufferBytes, sizeof kPairBufferBytes);
        ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kPairBufferBytes, sizeof kPairBufferBytes);
    }
    const int peer = ends[1];
    const std::size_t sent = size < kMostBytes ? size : kMostBytes;
    if (sent > 0 && ::send(peer, data, sent, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        ::close(ends[0]);
        ::close(peer);
        return 0;
    }
    // The peer has said all it will: the session sees the end after the last request.
    ::shutdown(peer, SHUT_WR);
    {
        std::unique_ptr<CClient> session = MakeSession(ends[0]);
        if (!session) {
            ::close(peer);
            return 0;
        }
        for (int step = 0; step < kMostSteps; ++step) {
            const TervoError result = Step(*session);
            Drain(peer);
            if (result != RESULT_OK && !session->AwaitingReply) break;
        }
    }
    EndConnections();
    ::close(peer);
    return 0;
}
