// The answers of a session: the writer that takes the form of the session's mode, and the
// wait for the device reply of a CONNECT, DISCONNECT or DATA request.

#include <cstring>
#include <string>

#include "client/CClient.h"
#include "client/ClientModeBinary.h"
#include "client/ClientModes.h"
#include "client/PendingReplies.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/RequestItem.h"
#include "core/ResultText.h"
#include "core/ServiceNames.h"

using namespace tervo;

namespace {

void LogReply(CClient& session, TervoError result, const DataHeader* header, const void* data,
              int size)
{
    const TervoId id = session.GetId();
    if (header == nullptr) {
        TervoLog(LOG_TRACE, id, "SendClientReply", "Header reply: Error Code[%i]", result);
        return;
    }
    char preview[kDataPreviewSize];
    FormatDataPreview(preview, data, size, static_cast<int>(kDataPreviewSize) - 1);
    if (session.Mode() == SESSION_BINARY)
        TervoLog(
            LOG_TRACE, id, "SendClientReply",
            "Binary mode reply: Cmd[%s] Type[%s] ID[%2.2X] Data size[%i] Error Code[%i] Data[%s]",
            GetCmdStr(header->Cmd), GetTypeStr(header->Type), header->Id, size, result, preview);
    else
        TervoLog(LOG_TRACE, id, "SendClientReply",
                 "Server mode reply: Cmd[%s] Type[%s] Data size[%i] Error Code[%i] Data[%s]",
                 GetCmdStr(header->Cmd), GetTypeStr(header->Type), size, result, preview);
}

// Text sessions get the data up to its first NUL. Data without a NUL is bounded by its size
// rather than read past.
TervoError SendAsText(CClient& session, const void* data, int size, bool prompt)
{
    if (data == nullptr || size < 1) return session.SendTextReply("", prompt);
    const auto* text = static_cast<const char*>(data);
    if (std::memchr(text, '\0', static_cast<std::size_t>(size)) != nullptr)
        return session.SendTextReply(text, prompt);
    const std::string bounded(text, static_cast<std::size_t>(size));
    return session.SendTextReply(bounded.c_str(), prompt);
}

TervoError AnswerReply(CClient& session, const RequestItem& reply, TervoError result,
                       const char* text, int level)
{
    TervoLog(level, session.GetId(), "WaitForIoReply", "%s", text);
    return SendClientReply(session, result, &reply.Header, text,
                           static_cast<int>(std::strlen(text)) + 1, true);
}

TervoError AnswerConnect(CClient& session, const RequestItem& reply)
{
    char connection[kConnectionStrSize];
    session.GetConnectionString(connection, sizeof connection);
    if (reply.Result == RESULT_OK)
        return AnswerReply(session, reply, RESULT_OK, Format450("Connected to %s\r\n", connection),
                           LOG_TRACE);
    session.ClearConnectionString();
    return AnswerReply(session, reply, reply.Result,
                       Format450("Connect to %s failed due to %s(%i)\r\n", connection,
                                 GetErrorStr(reply.Result), reply.Result),
                       LOG_TRACE);
}

TervoError AnswerDisconnect(CClient& session, const RequestItem& reply)
{
    // The device connection already gone is what the client asked for.
    const TervoError result = reply.Result == ERR_CLOSED ? TervoError{RESULT_OK} : reply.Result;
    session.ClearConnectionString();
    return AnswerReply(session, reply, RESULT_OK,
                       Format450("Disconnected with info[%s(%i)]\r\n", GetErrorStr(result), result),
                       LOG_TRACE);
}

void LogForwarded(CClient& session, const DataHeader& header, TervoError result, int size,
                  TervoError written)
{
    TervoLog(LOG_TRACE, session.GetId(), "WaitForIoReply",
             "Cmd[%s] Type[%s] ID[%2.2X] error[%s] data size[%i] replied with error [%s]\r\n",
             GetCmdStr(header.Cmd), GetTypeStr(header.Type), header.Id, GetErrorStr(result), size,
             GetErrorStr(written));
}

TervoError ForwardBinaryReply(CClient& session, const RequestItem& reply)
{
    const int size = static_cast<int>(reply.Size);
    TervoError written = 0;
    if (reply.Sent > 0) {
        // Its poster wrote the first bytes of its packet: the rest follows them.
        LogReply(session, reply.Result, &reply.Header, reply.Data.get(), size);
        written = session.SendBinaryReplyRest(reply.Result, reply.Header, reply.Data.get(), size,
                                              reply.Sent);
    } else {
        written =
            SendClientReply(session, reply.Result, &reply.Header, reply.Data.get(), size, true);
    }
    LogForwarded(session, reply.Header, reply.Result, size, written);
    return written;
}

// Answers one reply; more is set when further replies of the same request follow.
TervoError AnswerIoReply(CClient& session, const RequestItem& reply, bool& more)
{
    more = false;
    const DataHeader& pending = session.PendingHeader;
    if (reply.Header.Id != pending.Id)
        return AnswerReply(session, reply, ERR_SERVER_FAILURE,
                           Format450("Reply Id mismatch %i vs %i\r\n", reply.Header.Id, pending.Id),
                           LOG_ERROR);
    if (reply.Header.Cmd != pending.Cmd || reply.Header.Type != pending.Type)
        return AnswerReply(
            session, reply, ERR_SERVER_FAILURE,
            Format450("Command Reply mismatch.  Command[%s][%s] vs Reply[%s][%s]\r\n",
                      GetCmdStr(pending.Cmd), GetTypeStr(pending.Type), GetCmdStr(reply.Header.Cmd),
                      GetTypeStr(reply.Header.Type)),
            LOG_ERROR);
    if (reply.Header.Cmd == CMD_CONNECT && reply.Header.Type == TYPE_DEVICE)
        return AnswerConnect(session, reply);
    if (reply.Header.Cmd == CMD_DISCONNECT && reply.Header.Type == TYPE_CLIENT)
        return AnswerDisconnect(session, reply);
    if (session.Mode() != SESSION_BINARY)
        return AnswerReply(session, reply, reply.Result,
                           Format450("Unsupported reply: Cmd[0x%2.2X] Type[0x%2.2X] size[%i]\r\n",
                                     reply.Header.Cmd, reply.Header.Type,
                                     static_cast<int>(reply.Size)),
                           LOG_TRACE);
    more = MoreRepliesFollow(reply.Header, reply.Result);
    return ForwardBinaryReply(session, reply);
}

// A reply of the pass-through mode that comes while a typed command waits for its own: the
// answer to the empty request that "+++" queues (or to text typed just before it). It is
// passed on as the pass-through output it is, and the command keeps waiting; taken for the
// command's answer it would leave every later answer one behind.
bool IsPassThroughLeftover(CClient& session, const RequestItem& reply)
{
    const DataHeader& pending = session.PendingHeader;
    const bool passThrough = reply.Header.Cmd == CMD_DATA && reply.Header.Type == TYPE_NONE;
    const bool awaitedPassThrough = pending.Cmd == CMD_DATA && pending.Type == TYPE_NONE;
    return session.Mode() != SESSION_BINARY && passThrough && !awaitedPassThrough;
}

// Takes the next queued reply that is the awaited request's, passing leftovers on.
std::unique_ptr<RequestItem> TakeAwaitedReply(CClient& session)
{
    std::unique_ptr<RequestItem> reply = session.Replies().Take();
    while (reply && IsPassThroughLeftover(session, *reply)) {
        ForwardPendingReply(session, *reply);
        FreeRequestItem(std::move(reply));
        reply = session.Replies().Take();
    }
    return reply;
}

// Waits for the awaited reply; the reply to a DATA request of a binary session may meanwhile
// go to the client straight from the thread that posts it. True when it did: the session
// only notes it.
bool AwaitReply(CClient& session)
{
    const DataHeader& pending = session.PendingHeader;
    if (session.Mode() != SESSION_BINARY || pending.Cmd != CMD_DATA) {
        session.Replies().AwaitItem(kReplyWaitMs);
        return false;
    }
    session.OfferDirectReply(pending);
    session.Replies().AwaitItemOr(kReplyWaitMs, [&session] { return session.DirectReplyDone(); });
    DirectReply delivered;
    if (!session.EndDirectReply(delivered)) return false;
    TervoLog(LOG_TRACE, session.GetId(), "WaitForIoReply",
             "Cmd[%s] Type[%s] ID[%2.2X] error[%s] data size[%i] replied by the device thread",
             GetCmdStr(delivered.Header.Cmd), GetTypeStr(delivered.Header.Type),
             delivered.Header.Id, GetErrorStr(delivered.Result), static_cast<int>(delivered.Size));
    return true;
}

}  // namespace

bool MoreRepliesFollow(const DataHeader& reply, TervoError result)
{
    return (reply.IoMode == IO_DELAY || reply.IoMode == IO_DELAY_CHECK) && result == MORE_DATA;
}

TervoError SendClientReply(CClient& session, TervoError result, const DataHeader* header,
                           const void* data, int size, bool prompt)
{
    LogReply(session, result, header, data, size);
    switch (session.Mode()) {
    case SESSION_BINARY:
        return session.SendBinaryReply(result, header, data, size);
    case SESSION_SERVER:
        return SendAsText(session, data, size, prompt);
    case SESSION_TEXT:
        return SendAsText(session, data, size, false);
    default: {
        char label[kLabelSize];
        session.GetLabel(label, sizeof label);
        TervoLog(LOG_ERROR, session.GetId(), "SendClientReply",
                 "Invalid operation mode %s detected for %s... Stopping client",
                 GetTypeStr(session.Mode()), label);
        return ERR_SERVER_FAILURE;
    }
    }
}

TervoError WaitForIoReply(CClient& session)
{
    std::unique_ptr<RequestItem> reply = TakeAwaitedReply(session);
    if (!reply) {
        // The device is at work on this session's request: its reply is on its way.
        if (AwaitReply(session)) {
            session.AwaitingReply = false;
            return RESULT_OK;
        }
        reply = TakeAwaitedReply(session);
    }
    while (reply) {
        bool more = false;
        const TervoError written = AnswerIoReply(session, *reply, more);
        FreeRequestItem(std::move(reply));
        if (!more) {
            session.AwaitingReply = false;
            return written;
        }
        reply = TakeAwaitedReply(session);
    }
    return ERR_TIMEOUT;
}

TervoError AnswerPostedReplies(CClient& session)
{
    TervoError written = RESULT_OK;
    while (session.AwaitingReply) {
        std::unique_ptr<RequestItem> reply = TakeAwaitedReply(session);
        if (!reply) break;
        bool more = false;
        written = AnswerIoReply(session, *reply, more);
        FreeRequestItem(std::move(reply));
        if (!more) session.AwaitingReply = false;
    }
    return written;
}
