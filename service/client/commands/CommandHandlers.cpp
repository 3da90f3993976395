// The dispatcher of client commands and the answers its handlers share.

#include "client/commands/CommandHandlers.h"

#include <cstring>

#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientModeServer.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"

using namespace tervo;

namespace {

// Replies carry an explicit size, so the NUL has to be counted for the receiver to get it: "abc"
// gives 4 and an empty text 1. The text must not be null.
int TextSizeWithNul(const char* text)
{
    return static_cast<int>(std::strlen(text)) + 1;
}

// Runs before any handler has checked the command, so the size is logged just as it was passed in.
void LogCommand(CClient& session, const DataHeader& header, int size)
{
    const char* format = session.Mode() == SESSION_BINARY
                             ? "Binary mode command received: Cmd[%s] Type[%s] Data size[%i]"
                             : "Server mode command received: Cmd[%s] Type[%s] Data size[%i]";
    TervoLog(LOG_TRACE, session.GetId(), "ExecuteCmd", format, GetCmdStr(header.Cmd),
             GetTypeStr(header.Type), size);
}

// The menu belongs to the text sessions; a program in binary mode has no use for it.
TervoError ExecuteHELPCmd(CClient& session, const DataHeader& header)
{
    // A binary session gets the same answer as for an unknown command.
    if (session.Mode() == SESSION_BINARY) return AnswerUnsupported(session, header);
    return SendClientReply(session, RESULT_OK, &header, kServerMenu, TextSizeWithNul(kServerMenu),
                           true);
}

}  // namespace

TervoError AnswerText(CClient& session, TervoError result, const DataHeader& header,
                      const char* text, bool prompt)
{
    return SendClientReply(session, result, &header, text, TextSizeWithNul(text), prompt);
}

TervoError AnswerTextOnly(CClient& session, TervoError result, const DataHeader& header,
                          const char* text, bool prompt)
{
    // Without the text, the result code is all that tells a binary session how the command went.
    if (session.Mode() == SESSION_BINARY)
        return SendClientReply(session, result, &header, nullptr, 0, prompt);
    return SendClientReply(session, result, &header, text, TextSizeWithNul(text), prompt);
}

// Returns the result of writing the answer, not ERR_NOT_SUPPORTED, so a refused command does not
// by itself look like a failure to the caller.
TervoError AnswerUnsupported(CClient& session, const DataHeader& header)
{
    const Format450 text("Unsupported command CMD[%s] TYPE[%s]\r\n", GetCmdStr(header.Cmd),
                         GetTypeStr(header.Type));
    TervoLog(LOG_TRACE, session.GetId(), "ExecuteCmd", "%s", text.c_str());
    // AnswerText rather than AnswerTextOnly, so a binary session also learns which command and
    // type were refused.
    return AnswerText(session, ERR_NOT_SUPPORTED, header, text, true);
}

// Chooses the handler by Cmd alone and returns its result unchanged. Checking Type, data and size
// is left to the handlers: a CONNECT whose type is not TYPE_DEVICE still reaches
// ExecuteCONNECTCmd, which refuses it through AnswerUnsupported.
TervoError ExecuteCmd(CClient& session, const PacketPreamble& /*preamble*/,
                      const DataHeader& header, const std::uint8_t* data, int size)
{
    LogCommand(session, header, size);
    // The session's identity is fetched anew for each command; handlers pass it along with the
    // requests they queue, as CONNECT, DISCONNECT and DATA do.
    RequesterInfo requester;
    session.GetRequesterInfo(requester);
    switch (header.Cmd) {
    // Refused with the same code as an unknown command, but with no text or data in any mode.
    case CMD_NONE:
        return SendClientReply(session, ERR_NOT_SUPPORTED, &header, nullptr, 0, true);
    case CMD_CONNECT:
        return ExecuteCONNECTCmd(session, requester, header, data, size);
    case CMD_DISCONNECT:
        return ExecuteDISCONNECTCmd(session, requester, header);
    case CMD_DATA:
        return ExecuteDATACmd(session, requester, header, data, size);
    case CMD_INFO:
        return ExecuteINFOCmd(session, requester, header, data, size);
    case CMD_CONFIG:
        return ExecuteCONFIGCmd(session, requester, header, data, size);
    case CMD_LIST:
        return ExecuteLISTCmd(session, requester, header);
    case CMD_KILL:
        return ExecuteKILLCmd(session, requester, header);
    case CMD_HELP:
        return ExecuteHELPCmd(session, header);
    default:
        return AnswerUnsupported(session, header);
    }
}
