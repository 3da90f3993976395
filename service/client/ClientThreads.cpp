/*
 * Runs the client layer's threads: one loop accepts TCP connections, one answers event port
 * registrations sent as datagrams, and a session thread steps one client through its modes until
 * it ends. An accepted socket is moved into a new CClient, which goes to the client registry. The
 * session thread then resets the session's state, runs one mode step after another and finally
 * detaches from the device, stops BOOTP and leaves the registry. Each thread function owns its
 * start block and frees it before its work begins. The loops end through the stop event of their
 * thread core, which they look at between passes.
 */
#include "client/ClientThreads.h"

#include <cstdlib>
#include <cstring>

#include "client/CClient.h"
#include "client/CClientSrv.h"
#include "client/CDBClient.h"
#include "client/ClientAddress.h"
#include "client/ClientModes.h"
#include "client/ClientModeServer.h"
#include "common/EventPacket.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/BufferHelpers.h"
#include "core/CTervoLogger.h"
#include "core/ResultText.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"
#include "net/SocketWait.h"
#include "ServiceGlobals.h"

namespace {

constexpr int kLabelSize = 512;
constexpr int kSenderAddressSize = 128;
constexpr char kDisconnectNotice[] = "Disconnect from controller event received";
constexpr char kDisconnectCommand[] = "disconnect";

// ---- TCP listener ----

RequesterInfo MakeSessionIdentity(const CTcpCore& socket)
{
    RequesterInfo identity;
    identity.Id = 0;
    MakeClientAddressStr(identity.Name, sizeof identity.Name, CLIENT_ADDRESS_TCP,
                         socket.PeerAddress(), socket.PeerPort());
    identity.Kind = REQUESTER_IO_CLIENT;
    identity.Transport = REQUESTER_TRANSPORT_TCP;
    identity.Reserved = 255;
    return identity;
}

// One pass: accept one connection (or none within the accept wait) and start its session.
TervoError AcceptOne(CClientSrv& server)
{
    std::unique_ptr<CTcpCore> socket = MakeOrNull<CTcpCore>();
    if (!socket) {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "ProcTcpListener",
                 "Unable to create TCP connection due to out of memory");
        return tervo::ERR_NO_MEMORY;
    }
    const TervoError accepted = server.Listener().Accept(socket.get());
    // Nobody connecting within the wait is no failure, so the listener goes round again without a
    // pause.
    if (accepted == tervo::ERR_TIMEOUT) return 0;
    if (accepted < 0) return accepted;

    const RequesterInfo identity = MakeSessionIdentity(*socket);
    // Copied while the socket is still here: the next line moves it into the session, and the
    // messages below still need the address.
    Format512 peer("%s:%i", socket->PeerAddress(), socket->PeerPort());
    std::unique_ptr<CClient> session(new (std::nothrow) CClient(identity, std::move(socket)));
    if (!session) {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "ProcTcpListener",
                 "Unable to create client object due to out of memory");
        return tervo::ERR_NO_MEMORY;
    }
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcTcpListener", "TCP client connected to %s",
             peer.c_str());
    ServiceGlobals* globals = Globals();
    TervoError added = tervo::ERR_CLOSED;
    if (globals != nullptr) added = globals->ClientRegistry().AddClient(session);
    if (added != 0) {
        // The session never ran: it goes here, closing its socket.
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ProcTcpListener",
                 "Unable to start a session for %s due to %i", peer.c_str(), added);
    }
    return added;
}

// Whether a pass's result calls for the listener's long pause. A -99 from the accept is most
// often a client that gave up its connect before it was accepted: that alone must not stop
// everybody else from connecting, so only a second one in a row (a lasting failure such as
// no free descriptors) pauses.
bool ListenerShouldPause(TervoError result, TervoError previous)
{
    if (result >= 0) return false;
    // A first ERR_SYSTEM gives no pause, a second in succession does; a pass that timed out in
    // between returns 0 and starts the count again. Other failures, such as ERR_NO_MEMORY, pause
    // at once.
    if (result == tervo::ERR_SYSTEM) return previous == tervo::ERR_SYSTEM;
    return true;
}

// ---- event listener ----

enum class PassEnd { Done, Pause };

// The answer is a bare header. Success and failure differ in the event code, and the result
// travels in both, so the sender learns why it was refused.
void AnswerRegistration(CUdpSrvCore& socket, const char* ip, int port, TervoId id,
                        TervoError result)
{
    std::uint8_t answer[tervo::kEventHeaderSize];
    const TervoEvent event = result == 0 ? tervo::EVT_EVENT_PORT_ASSIGNED
                                         : tervo::EVT_EVENT_PORT_CHANGED;
    tervo::WriteEventDatagram(answer, sizeof answer, event, result, id, nullptr, 0);
    socket.SendTo(answer, sizeof answer, ip, port);
}

// Takes at most one datagram. Pause, for a malformed or refused request, makes ProcEventListener
// wait before it reads again, which slows down a stream of bad requests; silence and other receive
// errors end the pass as Done.
PassEnd ReceiveRegistration(CClientSrv& server)
{
    CUdpSrvCore& socket = server.EventSocket();
    CNetBase* waitOn[] = {&socket};
    if (WaitForReadable(waitOn, 1, kEventWaitMs) != 0) return PassEnd::Done;

    std::uint8_t datagram[kUdpReceiveBufferSize];
    char ip[kSenderAddressSize] = {};
    int port = -1;
    const TervoError received = socket.RecvFrom(datagram, sizeof datagram, ip, sizeof ip, &port);
    if (received == tervo::ERR_BUFFER_TOO_SMALL) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "ProcEventListener",
                 "Invalid event port assignment request received: more than %i bytes",
                 kUdpReceiveBufferSize);
        return PassEnd::Pause;
    }
    if (received <= 0) return PassEnd::Done;  // a receive error or an empty datagram
    if (received != static_cast<int>(tervo::kRegistrationSize)) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "ProcEventListener",
                 "Invalid event port assignment request received from ip[%s] port[%i] size[%i]",
                 ip, port, received);
        return PassEnd::Pause;
    }

    // One byte longer than the request and zeroed: the datagram brings no guaranteed NUL and atoi
    // needs one. Text without leading digits gives 0, which is then passed on as the id.
    char digits[tervo::kRegistrationSize + 1] = {};
    std::memcpy(digits, datagram, tervo::kRegistrationSize);
    const int number = std::atoi(digits);
    const TervoId id = static_cast<TervoId>(number);
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcEventListener",
             "Event port assignment request received for client %i to ip[%s] port[%i]", number,
             ip, port);
    ServiceGlobals* globals = Globals();
    TervoError assigned = tervo::ERR_CLOSED;
    // The request holds only the client's id; the address assigned is the one the datagram came
    // from, so a client has to send from the port it wants events on.
    if (globals != nullptr) assigned = globals->ClientRegistry().AssignEventPort(id, ip, port);
    if (assigned != 0) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ProcEventListener", "%s%i",
                 "Failed to assign event port due to ", assigned);
    }
    AnswerRegistration(socket, ip, port, id, assigned);
    return assigned == 0 ? PassEnd::Done : PassEnd::Pause;
}

// ---- session thread ----

bool IsValidSession(CClient* session, CThreadCore* core)
{
    return session != nullptr && core != nullptr && session->Socket() != nullptr;
}

// Must run before the first step: RunSession picks the step from the mode, and a SERVER step with
// AwaitingReply set would wait for a reply instead of reading input.
void BeginSession(CClient& session)
{
    session.FinishedEvent().Reset();
    session.SwitchIoMode(SESSION_SERVER);
    session.InputLength = 0;
    session.InputLine[0] = '\0';
    char label[kLabelSize];
    TervoLog(LOG_INFO, session.GetId(), "ProcTcpClient", "Starting %s process",
             session.GetLabel(label, sizeof label));
    session.AwaitingReply = false;
    session.PendingHeader = tervo::DataHeader{};
}

// One step of the session's mode; false for a mode that has no step.
bool RunModeStep(CClient& session, TervoError& result)
{
    switch (session.Mode()) {
    case SESSION_SERVER:
        result = ProcClientModeServer(session);
        return true;
    case SESSION_TEXT:
        result = ProcClientModeText(session);
        return true;
    case SESSION_BINARY:
        result = ProcClientModeBinary(session);
        return true;
    default:
        return false;
    }
}

// Events are polled without waiting, so the step's own read timeout sets how soon a stop is
// noticed: about 1000 ms in SERVER mode and 100 ms in TEXT mode when nothing is typed. Every way
// out leads ProcTcpClient on to EndSession.
void RunSession(CClient& session, CThreadCore& core)
{
    char label[kLabelSize];
    while (core.StopEvent().Wait(0) == platform::WaitResult::Timeout) {
        if (session.DisconnectEvent().Wait(0) == platform::WaitResult::Signalled &&
            !HandleControllerDisconnect(session)) {
            return;
        }
        TervoError result = 0;
        if (!RunModeStep(session, result)) {
            TervoLog(LOG_ERROR, session.GetId(), "ProcTcpClient",
                     "Invalid operation mode %s detected for %s", tervo::GetTypeStr(session.Mode()),
                     session.GetLabel(label, sizeof label));
            return;
        }
        if (result != 0) {
            TervoLog(LOG_ERROR, session.GetId(), "ProcTcpClient", "%s shutting down due to error %i",
                     session.GetLabel(label, sizeof label), result);
            return;
        }
    }
}

// An ending session leaves nothing behind on its device connection: its DISCONNECT goes
// ahead of the queued data requests. A closing connection may refuse it; that is fine.
void DetachFromDevice(CClient& session)
{
    char connection[kConnectionStrSize];
    session.GetConnectionString(connection, sizeof connection);
    ServiceGlobals* globals = Globals();
    if (connection[0] == '\0' || globals == nullptr) return;
    RequesterInfo identity;
    session.GetRequesterInfo(identity);
    tervo::DataHeader header{};
    header.Cmd = tervo::CMD_DISCONNECT;
    header.Type = tervo::TYPE_CLIENT;
    globals->ConnectionRegistry().PostUrgent(connection, identity, header);
}

// Runs after RunSession, whatever ended it. The id is copied first and the registry entry goes
// before FinishedEvent is set, as the session may be deleted from then on and nothing here may
// touch it.
void EndSession(CClient& session, CThreadCore& core)
{
    char label[kLabelSize];
    const TervoId id = session.GetId();
    TervoLog(LOG_INFO, id, "ProcTcpClient", "Stopping %s process",
             session.GetLabel(label, sizeof label));
    DetachFromDevice(session);
    if (ServiceGlobals* globals = Globals(); globals != nullptr) {
        RequesterInfo identity;
        session.GetRequesterInfo(identity);
        globals->BootpServer().StopServer(identity);
        globals->ClientRegistry().RemoveClient(id);
    }
    // A session that ended by itself, after KILL or an error, may have no stop signalled yet;
    // setting it here marks the thread as stopping in every case.
    core.StopEvent().Set();
    TervoLog(LOG_TRACE, id, "ProcTcpClient", "Exit");
    // Last: from here on the watchdog may delete the session.
    session.FinishedEvent().Set();
}

}  // namespace

// Returns whether the session goes on. A BINARY session ends, with the event not cleared here; a
// text session is taken through DISCONNECT as if its user had typed it, and then clears the event
// so that the next pass runs a normal SERVER step.
bool HandleControllerDisconnect(CClient& session)
{
    TervoLog(LOG_INFO, session.GetId(), "ProcTcpClient", "%s", kDisconnectNotice);
    // The device answered the awaited request before its connection ended (the answer to a
    // master reset, say): the client gets that answer before the session reacts to the end.
    AnswerPostedReplies(session);
    if (session.Mode() == SESSION_BINARY) return false;
    // A pass-through session goes back to SERVER first: the SERVER step waits for the
    // DISCONNECT's answer, where the pass-through step would pass it on as device output and
    // leave the session waiting for ever.
    if (session.Mode() == SESSION_TEXT) session.SwitchIoMode(SESSION_SERVER);
    session.SendTextReply(kDisconnectNotice, true);
    ExecuteTextLine(session, kDisconnectCommand);
    session.DisconnectEvent().Reset();
    return true;
}

TervoError ProcTcpListener(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return tervo::ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* server = static_cast<CClientSrv*>(block->Argument);
    // Both pointers are copied out, so the block can go now rather than live as long as the
    // thread; the core and server must outlive the loop.
    block.reset();
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcTcpListener");
    if (core == nullptr || server == nullptr) return tervo::ERR_SYSTEM;

    TervoError previous = 0;
    bool pause = false;
    // One wait serves two purposes: with 0 it only checks for a stop, after a failure it is also
    // the pause, which a stop cuts short.
    while (core->StopEvent().Wait(pause ? kListenerFailurePauseMs : 0) ==
           platform::WaitResult::Timeout) {
        const TervoError result = AcceptOne(*server);
        pause = ListenerShouldPause(result, previous);
        previous = result;
    }
    core->StopEvent().Set();
    TervoLog(LOG_TRACE, ID_SERVER_SYSTEM, "ProcTcpListener", "%s%i", "Exit with ", 0);
    return 0;
}

TervoError ProcEventListener(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return tervo::ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* server = static_cast<CClientSrv*>(block->Argument);
    block.reset();
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcEventListener");
    if (core == nullptr || server == nullptr) return tervo::ERR_SYSTEM;

    bool pause = false;
    while (core->StopEvent().Wait(pause ? kListenerFailurePauseMs : 0) ==
           platform::WaitResult::Timeout) {
        // Unlike the TCP listener, a single Pause is enough here; no earlier result is remembered.
        pause = ReceiveRegistration(*server) == PassEnd::Pause;
    }
    core->StopEvent().Set();
    TervoLog(LOG_TRACE, ID_SERVER_SYSTEM, "ProcEventListener", "%s%i", "Exit with ", 0);
    return 0;
}

TervoError ProcTcpClient(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return tervo::ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* session = static_cast<CClient*>(block->Argument);
    block.reset();
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcTcpClient");
    if (!IsValidSession(session, core)) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ProcTcpClient",
                 "Not a valid client object.  Shutting down process.");
        // EndSession is never reached on this path, so the event is set here; otherwise whoever
        // waits for the session to finish would wait in vain.
        if (session != nullptr) session->FinishedEvent().Set();
        return tervo::ERR_SYSTEM;
    }
    BeginSession(*session);
    RunSession(*session, *core);
    EndSession(*session, *core);
    return 0;
}
