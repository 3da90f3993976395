// The event listener: registration datagrams that say where a session's events go.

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

constexpr int kSenderAddressSize = 128;

// How a pass ended: Done lets the loop go straight on to the next pass, Pause makes it wait
// kListenerFailurePauseMs on the stop event first.
enum class PassEnd {
    Done,
    Pause
};

// Sends a bare event header back to the address the request came from. The event code tells
// success from failure, and the result and the requested id travel in the header. The outcome of
// the send is not looked at.
void AnswerRegistration(CUdpSrvCore& socket, const char* ip, int port, TervoId id,
                        TervoError result)
{
    std::uint8_t answer[tervo::kEventHeaderSize];
    const TervoEvent event =
        result == 0 ? tervo::EVT_EVENT_PORT_ASSIGNED : tervo::EVT_EVENT_PORT_CHANGED;
    tervo::WriteEventDatagram(answer, sizeof answer, event, result, id, nullptr, 0);
    socket.SendTo(answer, sizeof answer, ip, port);
}

// Runs one pass: waits briefly for a datagram, checks its size, reads the session id from it and
// has the client registry record the sender's address as that session's event target.
PassEnd ReceiveRegistration(CClientSrv& server)
{
    CUdpSrvCore& socket = server.EventSocket();
    CNetBase* waitOn[] = {&socket};
    // Any non-zero result ends the pass without a pause, so a quiet socket only brings the loop
    // back to its stop event.
    if (WaitForReadable(waitOn, 1, kEventWaitMs) != 0) return PassEnd::Done;

    std::uint8_t datagram[kUdpReceiveBufferSize];
    char ip[kSenderAddressSize] = {};
    int port = -1;
    const TervoError received = socket.RecvFrom(datagram, sizeof datagram, ip, sizeof ip, &port);
    // Tested ahead of the general error check below, so that an oversized datagram is logged and
    // pauses the listener instead of passing as an ordinary receive error.
    if (received == tervo::ERR_BUFFER_TOO_SMALL) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "ProcEventListener",
                 "Invalid event port assignment request received: more than %i bytes",
                 kUdpReceiveBufferSize);
        return PassEnd::Pause;
    }
    if (received <= 0) return PassEnd::Done;  // a receive error or an empty datagram
    // The size must match exactly; a shorter or longer datagram is logged and gets no answer.
    if (received != static_cast<int>(tervo::kRegistrationSize)) {
        TervoLog(LOG_WARNING, ID_SERVER_SYSTEM, "ProcEventListener",
                 "Invalid event port assignment request received from ip[%s] port[%i] size[%i]", ip,
                 port, received);
        return PassEnd::Pause;
    }

    // The datagram need not end in NUL. The extra zeroed byte ends the text for atoi even when all
    // kRegistrationSize bytes are digits.
    char digits[tervo::kRegistrationSize + 1] = {};
    std::memcpy(digits, datagram, tervo::kRegistrationSize);
    const int number = std::atoi(digits);
    const TervoId id = static_cast<TervoId>(number);
    TervoLog(LOG_INFO, ID_SERVER_SYSTEM, "ProcEventListener",
             "Event port assignment request received for client %i to ip[%s] port[%i]", number, ip,
             port);
    ClientServices* services = Services();
    // This result stands when there are no services, so the sender still gets an answer.
    TervoError assigned = tervo::ERR_CLOSED;
    if (services != nullptr) assigned = services->ClientRegistry().AssignEventPort(id, ip, port);
    if (assigned != 0) {
        TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "ProcEventListener", "%s%i",
                 "Failed to assign event port due to ", assigned);
    }
    // A refused assignment is answered as well, before the pause begins.
    AnswerRegistration(socket, ip, port, id, assigned);
    return assigned == 0 ? PassEnd::Done : PassEnd::Pause;
}

}  // namespace

TervoError ProcEventListener(std::unique_ptr<ThreadStartBlock> block)
{
    if (!block) return tervo::ERR_SYSTEM;
    CThreadCore* core = block->Core;
    auto* server = static_cast<CClientSrv*>(block->Argument);
    // Both pointers are copied out by now, so the start block need not live as long as the thread.
    block.reset();
    TervoLogEntry(ID_SERVER_SYSTEM, "ProcEventListener");
    if (core == nullptr || server == nullptr) return tervo::ERR_SYSTEM;

    bool pause = false;
    // One wait serves as stop check and pause: with 0 it only polls, with 60000 it holds the
    // listener back, yet a stop ends it at once. Anything but Timeout leaves the loop.
    while (core->StopEvent().Wait(pause ? kListenerFailurePauseMs : 0) ==
           platform::WaitResult::Timeout) {
        pause = ReceiveRegistration(*server) == PassEnd::Pause;
    }
    core->StopEvent().Set();
    TervoLog(LOG_TRACE, ID_SERVER_SYSTEM, "ProcEventListener", "%s%i", "Exit with ", 0);
    return 0;
}
