// The TCP listener: each accepted connection becomes a session with a thread of its own.

#include "client/ClientThreads.h"

#include <cstdlib>
#include <cstring>

#include "client/CClient.h"
#include "client/CClientSrv.h"
#include "client/CDBClient.h"
#include "client/ClientAddress.h"
#include "client/ClientModes.h"
#include "client/ClientModeServer.h"
#include "client/ClientServices.h"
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

namespace {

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
    if (accepted == tervo::ERR_TIMEOUT) return 0;
    if (accepted < 0) return accepted;

    const RequesterInfo identity = MakeSessionIdentity(*socket);
    Format512 peer("%s:%i", socket->PeerAddress(), socket->PeerPort());
    std::unique_ptr<CClient> session(new (std::nothrow) CClient(identity, std::move(socket)));
    if (!session) {
        TervoLog(LOG_SYSTEM, ID_SERVER_SYSTEM, "ProcTcpListener",
                 "Unable to create client object due to out of memory");
        return tervo::ERR_NO_MEMORY;
    }
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcTcpListener", "TCP client connected to %s",
             peer.c_str());
    ClientServices* services = Services();
    TervoError added = tervo::ERR_CLOSED;
    if (services != nullptr) added = services->ClientRegistry().AddClient(session);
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
    if (result == tervo::ERR_SYSTEM) return previous == tervo::ERR_SYSTEM;
    return true;
}

}  // namespace

TervoError ProcTcpListener(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return tervo::ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* server = static_cast<CClientSrv*>(block->Argument);
    block.reset();
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcTcpListener");
    if (core == nullptr || server == nullptr) return tervo::ERR_SYSTEM;

    TervoError previous = 0;
    bool pause = false;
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
