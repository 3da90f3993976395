// One step of the BINARY mode: read a request, hand it to the device or to its handler.

#include "client/ClientModeBinary.h"

#include <cstring>

#include "client/AttachedConnection.h"
#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientThreads.h"
#include "client/PendingReplies.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ResultText.h"
#include "device/CDBConnection.h"

using namespace tervo;

namespace {

// Posts a DATA request to the attached device connection; the device's answer comes through
// the reply queue. -14 when the session names no existing connection.
TervoError PostToDevice(CClient& session, const BinaryRequest& request)
{
    const AttachedConnection attached(session);
    if (!attached) return ERR_CLOSED;
    RequesterInfo requester;
    session.GetRequesterInfo(requester);
    return attached.Registry().PostRequest(attached.Name(), requester, request.Header,
                                           request.Data.get(), request.Header.DataSize, RESULT_OK);
}

TervoError ExecuteDataRequest(CClient& session, const BinaryRequest& request)
{
    // Replies that arrived meanwhile belong to earlier requests: out of the way with them
    // before this request's reply is awaited.
    ProcPendingReplies(session);
    session.PendingHeader = request.Header;
    session.AwaitingReply = true;
    const TervoError posted = PostToDevice(session, request);
    if (posted == RESULT_OK) return RESULT_OK;
    session.AwaitingReply = false;
    const Format450 text("Device error: %s(%i)", GetErrorStr(posted), posted);
    SendClientReply(session, posted, &request.Header, text, static_cast<int>(strlen(text)) + 1,
                    true);
    return RESULT_OK;
}

// A client that has just been answered mostly sends its next request at once: the session
// stays awake a short while for it, so that the client's send finds it running rather than
// having to wake it. An idle session reads with its full wait and no spin.
void AwaitNextRequest(CClient& session)
{
    CTcpCore* socket = session.Socket();
    if (socket == nullptr || socket->BufferedCount() > 0) return;
    session.NextRequestSpin().Until([socket] { return socket->FillBuffer(0) != ERR_TIMEOUT; });
}

}  // namespace

TervoError ProcClientModeBinary(CClient& session)
{
    if (session.AwaitingReply) {
        WaitForIoReply(session);
        return RESULT_OK;
    }
    ProcPendingReplies(session);
    BinaryRequest request;
    if (session.ExpectsNextRequest) AwaitNextRequest(session);
    const TervoError read = ReadCmdTcp(session.Socket(), request);
    session.ExpectsNextRequest = read == RESULT_OK;
    if (read == ERR_CLOSED) return ERR_CLOSED;
    if (read == ERR_TIMEOUT)
        return RESULT_OK;  // idle, or a request whose data stopped coming: dropped
    if (read != RESULT_OK) {
        TervoLog(LOG_ERROR, session.GetId(), "ProcClientModeBinary",
                 "Failed to read TCP binary command due to: %s(%i)", GetErrorStr(read), read);
        return read;
    }
    return DispatchBinaryRequest(session, request);
}

TervoError DispatchBinaryRequest(CClient& session, const BinaryRequest& request)
{
    if (request.Header.Cmd == CMD_DATA) return ExecuteDataRequest(session, request);
    return ExecuteCmd(session, request.Preamble, request.Header, request.Data.get(),
                      request.Header.DataSize);
}
