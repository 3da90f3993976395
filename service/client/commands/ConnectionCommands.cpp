// The client commands that attach a session to a device connection and detach it (CONNECT,
// DISCONNECT) and the dispatcher's DATA entry. None of them talks to the controller: each queues
// a request on the device connection, whose I/O thread carries it out and answers through the
// session's reply queue (WaitForIoReply).

#include <cstdlib>
#include <cstring>

#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientServices.h"
#include "client/commands/CommandHandlers.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ConnectionOptions.h"
#include "core/ConnectionString.h"
#include "core/CTervoLogger.h"
#include "core/DeviceRecord.h"
#include "core/ResultText.h"
#include "core/ServiceNames.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "platform/Clock.h"

using namespace tervo;

namespace {

// Tries of OpenConnection, and the pause after a try that found the connection closing.
constexpr int kOpenConnectionTries = 5;
constexpr std::uint32_t kClosingRetryPauseMs = 500;

struct ClientLabel {
    char Text[kLabelSize];
    explicit ClientLabel(const RequesterInfo& requester)
    {
        GetClientStr(requester, Text, sizeof Text);
    }
};

// "%s:Dev[%s]": the id name of the connection and its connection string.
struct DeviceLabel {
    char Text[kLabelSize];
    DeviceLabel(TervoId id, const char* connection)
    {
        char idName[kIdNameSize];
        GetIdStr(id, idName, sizeof idName);
        FormatTo(Text, sizeof Text, "%s:Dev[%s]", idName, connection);
    }
};

CDBConnection* Connections()
{
    ClientServices* services = Services();
    return services != nullptr ? &services->ConnectionRegistry() : nullptr;
}

void AwaitReply(CClient& session, const DataHeader& header)
{
    session.PendingHeader = header;
    session.AwaitingReply = true;
}

TervoError Answer(CClient& session, TervoError result, const DataHeader& header, const char* text,
                  const char* function, int level = LOG_TRACE)
{
    TervoLog(level, session.GetId(), function, "%s", text);
    return AnswerTextOnly(session, result, header, text, true);
}

// The connection string a CONNECT names: the data itself, or the LIST entry of the number it
// starts with. False, with the table's code in error, when that entry does not exist.
bool ResolveConnectArgument(CClient& session, const std::uint8_t* data, int size, char* out,
                            std::size_t outSize, TervoError& error)
{
    // The data need not end in NUL; a NUL inside ends the text.
    CopyText(out, outSize, data, size > 0 ? static_cast<std::size_t>(size) : 0);
    const long index = std::strtol(out, nullptr, 10);
    if (index < 1) return true;
    char name[kConnectionStrSize] = {};
    error = session.ListTable().Get(static_cast<int>(index - 1), name, sizeof name);
    if (error < 0) return false;
    CopyText(out, outSize, name);
    return true;
}

// A CONNECT while attached elsewhere first leaves the old connection: otherwise the session
// stays in that connection's event list, the old connection never ends, and its events later
// reach whichever session reuses this id.
void LeaveOldConnection(CClient& session, const RequesterInfo& requester,
                        const DeviceRecord& record)
{
    char attached[kConnectionStrSize] = {};
    session.GetConnectionString(attached, sizeof attached);
    CDBConnection* connections = Connections();
    if (attached[0] == '\0' || connections == nullptr || IsSameDevice(record, attached)) return;
    // The old connection lists its clients by name. Without an id, its answer goes to no
    // session: the one this session awaits is the answer to the new CONNECT.
    RequesterInfo leaving;
    CopyRequesterInfo(requester, leaving);
    leaving.Id = ID_NONE;
    DataHeader detach{};
    detach.Cmd = CMD_DISCONNECT;
    detach.Type = TYPE_CLIENT;
    connections->PostUrgent(attached, leaving, detach);
    session.ClearConnectionString();
}

TervoError OpenWithRetries(const RequesterInfo& requester, DeviceRecord& record,
                           const DataHeader& header)
{
    CDBConnection* connections = Connections();
    if (connections == nullptr) return ERR_SERVER_CLOSED;
    TervoError result = ERR_SERVER_FAILURE;
    for (int attempt = 0; attempt < kOpenConnectionTries; ++attempt) {
        result = connections->OpenConnection(requester, record, header);
        if (result == RESULT_OK) break;
        if (result == ERR_CLOSED) platform::SleepMs(kClosingRetryPauseMs);
    }
    return result;
}

// The connection of the session's attached string is gone: the session is detached.
TervoError AnswerNoConnection(CClient& session, const RequesterInfo& requester,
                              const DataHeader& header, const char* attached, TervoError result,
                              const char* function)
{
    session.ClearConnectionString();
    const ClientLabel client(requester);
    const Format512 text("Client %s unable to obtain connection reference to device %s\r\n",
                         client.Text, attached);
    return Answer(session, result, header, text, function);
}

// Copies the session's connection string into attached. False, with the "not connected" answer
// (result) already given, when the session holds none.
bool AttachedOrAnswered(CClient& session, const RequesterInfo& requester, const DataHeader& header,
                        char (&attached)[kConnectionStrSize], TervoError result,
                        const char* function, TervoError& answered)
{
    session.GetConnectionString(attached, sizeof attached);
    if (attached[0] != '\0') return true;
    session.ClearConnectionString();
    const ClientLabel client(requester);
    answered = Answer(session, result, header,
                      Format512("Client %s is not connected\r\n", client.Text), function);
    return false;
}

// The answer to a DISCONNECT or DATA that could not be queued on the attached connection.
TervoError AnswerNotQueued(CClient& session, const RequesterInfo& requester,
                           const DataHeader& header, const char* attached, TervoError posted,
                           TervoError goneResult, const char* function)
{
    CDBConnection* connections = Connections();
    if (connections != nullptr && connections->GetConnectionId(attached) != 0)
        return SendClientReply(session, posted, &header, nullptr, 0, true);
    return AnswerNoConnection(session, requester, header, attached, goneResult, function);
}

}  // namespace

TervoError ExecuteCONNECTCmd(CClient& session, const RequesterInfo& requester,
                             const DataHeader& header, const std::uint8_t* data, int size)
{
    constexpr const char* kFunction = "ExecuteCONNECTCmd";
    if (header.Type != TYPE_DEVICE) return AnswerUnsupported(session, header);
    if (data == nullptr || size < 1)
        return Answer(session, ERR_INVALID_ARGUMENT, header,
                      "Empty connection string or device index", kFunction);

    char text[kConnectionStrSize] = {};
    TervoError listError = RESULT_OK;
    if (!ResolveConnectArgument(session, data, size, text, sizeof text, listError)) {
        const Format512 answer("Failed to obtain Connection ID due to %s(%i)\r\n",
                               GetErrorStr(listError), listError);
        return Answer(session, listError, header, answer, kFunction);
    }

    DeviceRecord record;
    ParseConnectionStr(record, text);
    // A string that names no device is refused here, before a connection (and its thread) is
    // made for it only to fail.
    if (record.Type == CONN_NONE) {
        const ClientLabel client(requester);
        const DeviceLabel device(record.Id, text);
        const Format512 answer("Client %s failed to connect to device %s due to %s(%i)\r\n",
                               client.Text, device.Text, GetErrorStr(ERR_INVALID_ARGUMENT),
                               ERR_INVALID_ARGUMENT);
        return Answer(session, ERR_INVALID_ARGUMENT, header, answer, kFunction, LOG_ERROR);
    }

    if (session.Mode() != SESSION_BINARY) {
        char options[kOptionsTextSize];
        DescribeConnectionOptions(record.Options, options);
        const Format512 connecting("Connecting to %s %s...\r\n", record.Connection, options);
        SendClientReply(session, RESULT_OK, &header, connecting,
                        static_cast<int>(std::strlen(connecting)) + 1, false);
    }

    LeaveOldConnection(session, requester, record);
    const TervoError opened = OpenWithRetries(requester, record, header);
    if (opened != RESULT_OK) {
        const ClientLabel client(requester);
        const DeviceLabel device(record.Id, record.Connection);
        const Format512 answer("Client %s failed to connect to device %s due to %s(%i)\r\n",
                               client.Text, device.Text, GetErrorStr(opened), opened);
        return Answer(session, opened, header, answer, kFunction, LOG_ERROR);
    }
    session.SetConnectionString(record.Connection);
    AwaitReply(session, header);
    return RESULT_OK;
}

TervoError ExecuteDISCONNECTCmd(CClient& session, const RequesterInfo& requester,
                                const DataHeader& header)
{
    constexpr const char* kFunction = "ExecuteDISCONNECTCmd";
    if (header.Type != TYPE_CLIENT) return AnswerUnsupported(session, header);

    char attached[kConnectionStrSize] = {};
    TervoError answered = RESULT_OK;
    if (!AttachedOrAnswered(session, requester, header, attached, RESULT_OK, kFunction, answered))
        return answered;
    CDBConnection* connections = Connections();
    const TervoError posted = connections != nullptr
                                  ? connections->PostUrgent(attached, requester, header)
                                  : static_cast<TervoError>(ERR_CLOSED);
    if (posted == RESULT_OK) {
        AwaitReply(session, header);
        return RESULT_OK;
    }
    return AnswerNotQueued(session, requester, header, attached, posted, RESULT_OK, kFunction);
}

TervoError ExecuteDATACmd(CClient& session, const RequesterInfo& requester,
                          const DataHeader& header, const std::uint8_t* data, int size)
{
    constexpr const char* kFunction = "ExecuteDATACmd";
    if (session.Mode() != SESSION_BINARY) return AnswerUnsupported(session, header);

    char attached[kConnectionStrSize] = {};
    TervoError answered = RESULT_OK;
    if (!AttachedOrAnswered(session, requester, header, attached, ERR_CLOSED, kFunction, answered))
        return answered;
    CDBConnection* connections = Connections();
    const std::uint32_t count = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    const TervoError posted =
        connections != nullptr ? connections->PostRequest(attached, requester, header, data, count)
                               : static_cast<TervoError>(ERR_CLOSED);
    if (posted == RESULT_OK) {
        AwaitReply(session, header);
        return RESULT_OK;
    }
    return AnswerNotQueued(session, requester, header, attached, posted, ERR_CLOSED, kFunction);
}
