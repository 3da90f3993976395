// KILL: the session ends itself.

#include "client/AttachedConnection.h"
#include "client/CClient.h"
#include "client/commands/CommandHandlers.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"

using namespace tervo;

namespace {
constexpr int kClientLabelSize = 512;
}

TervoError ExecuteKILLCmd(CClient& session, const RequesterInfo& requester,
                          const DataHeader& header)
{
    if (header.Type != TYPE_CLIENT) return AnswerUnsupported(session, header);

    // The device side takes the KILL without answering it; an ending session also queues its
    // DISCONNECT, so a refused post here loses nothing.
    if (const AttachedConnection attached(session); attached)
        attached.Registry().PostUrgent(attached.Name(), requester, header);

    char label[kClientLabelSize];
    GetClientStr(requester, label, sizeof label);
    const Format512 text("Disconnecting %s\r\n", label);
    TervoLog(LOG_TRACE, session.GetId(), "ExecuteKILLCmd", "%s", text.c_str());
    AnswerText(session, RESULT_OK, header, text, false);
    return ERR_CLOSED;
}
