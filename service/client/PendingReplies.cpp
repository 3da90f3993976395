/*
 * Empties a session's reply queue, turning each reply, according to its command and the session's
 * mode, into unexpected output, a server message event or plain text.
 */
#include "client/PendingReplies.h"

#include <cstring>

#include "client/CClient.h"
#include "common/EventCodes.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/RequestItem.h"
#include "core/ResultText.h"

namespace {

// Binary sessions get the text with its NUL, plus the error as a separate value; in other modes
// the error shows only if the text names it.
void SendServerMessage(CClient& session, const char* text, TervoError error)
{
    if (session.Mode() == SESSION_BINARY) {
        session.SendEvent(0, tervo::EVT_SERVER_MESSAGE, text,
                          static_cast<int>(std::strlen(text)) + 1, error);
    } else {
        session.SendTextReply(text, false);
    }
}

}  // namespace

void ForwardPendingReply(CClient& session, const RequestItem& reply)
{
    const char* data = reinterpret_cast<const char*>(reply.Data.get());
    if (reply.Header.Cmd != tervo::CMD_DATA) {
        Format450 text("Unexpected event reply: Cmd[0x%2.2X] Type[0x%2.2X] size[%i]",
                       reply.Header.Cmd, reply.Header.Type, reply.Header.DataSize);
        // Only a binary session gets the description built above. Other modes get the reply's own
        // data, read as NUL-terminated text, and nothing when there is none.
        if (session.Mode() == SESSION_BINARY) {
            SendServerMessage(session, text, reply.Result);
        } else if (data != nullptr) {
            session.SendTextReply(data, false);
        }
        return;
    }
    session.SendUnexpectedIoReply(reply.Data.get(), static_cast<int>(reply.Size));
    // A failed reply may still carry output, so the error follows the data.
    if (reply.Result < 0) {
        Format450 text("Error received: %s(%i)\r\n", GetErrorStr(reply.Result), reply.Result);
        SendServerMessage(session, text, reply.Result);
    }
}

void ProcPendingReplies(CClient& session)
{
    // Take hands over ownership, and an empty pointer ends the loop.
    while (std::unique_ptr<RequestItem> reply = session.Replies().Take()) {
        ForwardPendingReply(session, *reply);
        FreeRequestItem(std::move(reply));
    }
}
