// INFO DEVICE: the description of a device connection, named by its id, by its connection
// string, or (without data) the session's own.

#include <cstdlib>
#include <cstring>

#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientServices.h"
#include "client/commands/CommandHandlers.h"
#include "common/DeviceInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "device/CDBConnection.h"
#include "device/DeviceInfoBlock.h"

using namespace tervo;

namespace {

constexpr const char* kFunction = "ExecuteINFOCmd";
// The text answer: a label, the transport, the identity and the revision.
using InfoText = BoundedText<1024>;
// A connection type that names a USB link; no connection string makes it, but a record may.
constexpr std::uint32_t kConnectionTypeUsb = 64;

// "UDP ", "TCP ", "SERIAL 115200 " ...: how the device is reached.
void AppendTransportWord(InfoText& text, std::size_t& used, std::uint32_t type)
{
    const char* word = nullptr;
    const std::uint32_t baud = SerialBaudOfType(type);
    switch (type) {
    case CONN_ETH_UDP:
        word = "UDP ";
        break;
    case CONN_ETH_TCP:
        word = "TCP ";
        break;
    case CONN_ETH_MAC:
        word = "MAC ";
        break;
    case CONN_PCI:
        word = "PCI ";
        break;
    case kConnectionTypeUsb:
        word = "USB ";
        break;
    default:
        break;
    }
    char* at = text.data() + used;
    const std::size_t room = InfoText::kSize - used;
    if (word != nullptr)
        FormatTo(at, room, "%s", word);
    else if (baud != 0)
        FormatTo(at, room, "SERIAL %u ", static_cast<unsigned>(baud));
    else
        FormatTo(at, room, "0x%2.2X ", static_cast<unsigned>(type));
    used = std::strlen(text.c_str());
}

void FormatDeviceText(InfoText& text, const DeviceRecord& device)
{
    char idName[kIdNameSize];
    GetIdStr(device.Id, idName, sizeof idName);
    text = InfoText("  %s:Dev[%s]\r\n  ", idName, device.Connection);
    std::size_t used = std::strlen(text.c_str());
    AppendTransportWord(text, used, device.Type);
    FormatTo(text.data() + used, InfoText::kSize - used, "%s %s[0x%X] %i\r\n  %s\r\n",
             device.Address, device.Model, static_cast<unsigned>(device.ModelId),
             static_cast<int>(device.Serial), device.Revision);
}

// Finds the device connection named by text (an id from 1000 to 1999, else a connection
// string) and copies its record. False when there is none.
bool CopyNamedDevice(const char* text, bool asId, DeviceRecord& device)
{
    ClientServices* services = Services();
    if (services == nullptr) return false;
    CDBConnection& registry = services->ConnectionRegistry();
    if (asId) {
        CConnection* connection = nullptr;
        const long id = std::strtol(text, nullptr, 10);
        if (!registry.LookupConnectionById(static_cast<TervoId>(id), &connection)) return false;
        connection->CopyDevice(device);
        registry.UnlockLookup();
        return true;
    }
    return registry.UseConnection(text,
                                  [&device](CConnection& found) { found.CopyDevice(device); });
}

bool NamesConnectionId(const char* text)
{
    const long number = std::strtol(text, nullptr, 10);
    return number >= ID_DEVICE_FIRST && number <= ID_DEVICE_LAST;
}

TervoError AnswerRecord(CClient& session, const DataHeader& header, const DeviceRecord& device)
{
    DeviceInfoBlock block;
    GetDeviceInfoRecord(device, block);
    std::uint8_t record[kDeviceInfoReplyBufferSize];
    const int length = EncodeDeviceInfo(record, sizeof record, ToDeviceInfoFields(block));
    // An encoder's failure is no result code: the client is told of a server failure.
    if (length < 1) return SendClientReply(session, ERR_SERVER_FAILURE, &header, nullptr, 0, true);
    return SendClientReply(session, RESULT_OK, &header, record, length, true);
}

}  // namespace

TervoError ExecuteINFODeviceCmd(CClient& session, const RequesterInfo& requester,
                                const DataHeader& header, const std::uint8_t* data, int size)
{
    char name[kConnectionStrSize] = {};
    bool asId = false;
    if (data != nullptr && size > 0) {
        const std::size_t count = static_cast<std::size_t>(size) < sizeof name
                                      ? static_cast<std::size_t>(size)
                                      : sizeof name - 1;
        std::memcpy(name, data, count);
        asId = NamesConnectionId(name);
    } else {
        session.GetConnectionString(name, sizeof name);
        if (name[0] == '\0') {
            TervoLog(LOG_TRACE, session.GetId(), kFunction, "No device selected");
            return AnswerText(session, ERR_INVALID_ARGUMENT, header, "No device selected\r\n",
                              true);
        }
    }

    DeviceRecord device;
    if (!CopyNamedDevice(name, asId, device)) {
        const Format512 text("Device %s not found\r\n", name);
        TervoLog(LOG_TRACE, session.GetId(), kFunction, "%s", text.c_str());
        return AnswerText(session, ERR_NOT_FOUND, header, text, true);
    }
    if (session.Mode() == SESSION_BINARY) return AnswerRecord(session, header, device);
    InfoText text;
    FormatDeviceText(text, device);
    TervoLog(LOG_TRACE, session.GetId(), kFunction, "%s", text.c_str());
    return AnswerText(session, RESULT_OK, header, text, true);
}
