// The session thread: runs the session's mode steps until the session ends.

#include "client/ClientThreads.h"

#include <cstdlib>
#include <cstring>

#include "client/AttachedConnection.h"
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
#include "discovery/CBootpSrv.h"
#include "net/SocketWait.h"

namespace {

constexpr char kDisconnectNotice[] = "Disconnect from controller event received";
constexpr char kDisconnectCommand[] = "disconnect";

bool IsValidSession(CClient* session, CThreadCore* core)
{
    return session != nullptr && core != nullptr && session->Socket() != nullptr;
}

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
            TervoLog(LOG_ERROR, session.GetId(), "ProcTcpClient",
                     "%s shutting down due to error %i", session.GetLabel(label, sizeof label),
                     result);
            return;
        }
    }
}

// An ending session leaves nothing behind on its device connection: its DISCONNECT goes
// ahead of the queued data requests. A closing connection may refuse it; that is fine.
void DetachFromDevice(CClient& session)
{
    const AttachedConnection attached(session);
    if (!attached) return;
    RequesterInfo identity;
    session.GetRequesterInfo(identity);
    tervo::DataHeader header{};
    header.Cmd = tervo::CMD_DISCONNECT;
    header.Type = tervo::TYPE_CLIENT;
    attached.Registry().PostUrgent(attached.Name(), identity, header);
}

void EndSession(CClient& session, CThreadCore& core)
{
    char label[kLabelSize];
    const TervoId id = session.GetId();
    TervoLog(LOG_INFO, id, "ProcTcpClient", "Stopping %s process",
             session.GetLabel(label, sizeof label));
    DetachFromDevice(session);
    if (ClientServices* services = Services(); services != nullptr) {
        RequesterInfo identity;
        session.GetRequesterInfo(identity);
        services->BootpServer().StopServer(identity);
        services->ClientRegistry().RemoveClient(id);
    }
    core.StopEvent().Set();
    TervoLog(LOG_TRACE, id, "ProcTcpClient", "Exit");
    // Last: from here on the watchdog may delete the session.
    session.FinishedEvent().Set();
}

}  // namespace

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
        if (session != nullptr) session->FinishedEvent().Set();
        return tervo::ERR_SYSTEM;
    }
    BeginSession(*session);
    RunSession(*session, *core);
    EndSession(*session, *core);
    return 0;
}
