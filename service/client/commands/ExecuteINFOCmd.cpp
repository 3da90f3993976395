// INFO: who the session is and what it is attached to (the device part lives with the device
// side).

#include "client/AttachedConnection.h"
#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/commands/CommandHandlers.h"
#include "common/ClientInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"

using namespace tervo;

namespace {

// The record of the attached device connection, or an empty one (id 0) when there is none.
void CopyAttachedDevice(const AttachedConnection& attached, DeviceRecord& device)
{
    // The blank record comes first, so that device is defined even when the callback below does
    // not run.
    InitDeviceRecord(device);
    if (!attached) return;
    // The connection is touched only inside the callback; the caller goes on with a copy and holds
    // no reference to it.
    attached.Registry().UseConnection(attached.Name(),
                                      [&device](CConnection& found) { found.CopyDevice(device); });
}

// The binary answer: requester and device data are gathered in one set of fields, encoded into a
// local buffer and sent with the encoded length.
TervoError AnswerClientRecord(CClient& session, const RequesterInfo& requester,
                              const DataHeader& header, const char* connection,
                              const DeviceRecord& device)
{
    ClientInfoFields fields;
    fields.Id = requester.Id;
    CopyText(fields.Address, requester.Name);
    fields.Kind = static_cast<std::uint8_t>(requester.Kind);
    fields.Transport = static_cast<std::uint8_t>(requester.Transport);
    fields.Last = requester.Reserved;
    fields.Spare = 0;
    // The id comes from the copied record but the name from the attachment, so when the record
    // could not be copied the name goes out with id 0.
    fields.ConnectionId = device.Id;
    CopyText(fields.Connection, connection);

    std::uint8_t record[kClientInfoBufferSize];
    const int length = EncodeClientInfo(record, sizeof record, fields);
    // An encoder's failure is no result code: the client is told of a server failure.
    if (length < 1) return SendClientReply(session, ERR_SERVER_FAILURE, &header, nullptr, 0, true);
    return SendClientReply(session, RESULT_OK, &header, record, length, true);
}

// The text answer: one line is built once and used for both the log and the client, so the two
// agree. Its device half comes from the record alone, unlike the binary answer, which takes the
// name from the attachment.
TervoError AnswerClientText(CClient& session, const RequesterInfo& requester,
                            const DataHeader& header, const DeviceRecord& device)
{
    char label[kLabelSize];
    GetClientStr(requester, label, sizeof label);
    char idName[kIdNameSize];
    GetIdStr(device.Id, idName, sizeof idName);
    const Format1024 text("%s -> %s:Dev[%s]\r\n", label, idName, device.Connection);
    TervoLog(LOG_TRACE, session.GetId(), "ExecuteINFOCmd", "%s", text.c_str());
    return AnswerText(session, RESULT_OK, header, text, true);
}

// The attachment is read once and kept to the end of the call, so the record and the name sent
// with it belong to the same attachment, even if the session's own changes meanwhile.
TervoError ExecuteINFOClientCmd(CClient& session, const RequesterInfo& requester,
                                const DataHeader& header)
{
    const AttachedConnection attached(session);
    DeviceRecord device;
    CopyAttachedDevice(attached, device);
    if (session.Mode() == SESSION_BINARY)
        return AnswerClientRecord(session, requester, header, attached.Name(), device);
    return AnswerClientText(session, requester, header, device);
}

}  // namespace

// CLIENT and ID get the same answer, and it needs no data; only DEVICE passes data and size on, to
// choose which device is described.
TervoError ExecuteINFOCmd(CClient& session, const RequesterInfo& requester,
                          const DataHeader& header, const std::uint8_t* data, int size)
{
    switch (header.Type) {
    case TYPE_CLIENT:
    case TYPE_ID:
        return ExecuteINFOClientCmd(session, requester, header);
    case TYPE_DEVICE:
        return ExecuteINFODeviceCmd(session, requester, header, data, size);
    default:
        return AnswerUnsupported(session, header);
    }
}
