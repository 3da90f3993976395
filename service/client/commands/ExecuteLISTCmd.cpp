// LIST: what a client can connect to (serial ports, PCI cards, controllers found by the
// network search) and the interfaces the BOOTP server listens on. A full listing numbers its
// entries in the session's LIST table, so that CONNECT and CONFIG IP can take a number.

#include <cstring>
#include <memory>
#include <new>

#include "client/CClient.h"
#include "client/CDBClient.h"
#include "client/ClientModes.h"
#include "client/ClientServices.h"
#include "client/commands/CommandHandlers.h"
#include "common/DeviceInfoRecord.h"
#include "common/EventCodes.h"
#include "common/InterfaceInfoRecord.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ConnectionOptions.h"
#include "core/ConnectionString.h"
#include "core/CTervoLogger.h"
#include "core/ResultText.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "device/DeviceEnumeration.h"
#include "device/DeviceInfoBlock.h"
#include "discovery/CBootpSrv.h"
#include "discovery/DeviceList.h"
#include "discovery/NetSearch.h"
#include "transport/CTransport.h"
#include "transport/PciTransport.h"

using namespace tervo;

namespace {

constexpr char kSearchStarted[] = "Search started";
constexpr char kLineEnd[] = "\r\n";
constexpr int kListLineSize = 512;
// The PCI family code selects the PCI listing (the TypeCode PCI, 7, does not).
constexpr std::uint8_t kListPciType = CONN_FAMILY_PCI;

// What every step of one listing needs. It holds references to the caller's objects, so it must
// not outlive the command. Binary chooses between records and text lines; Numbered tells whether
// entries go into the session's LIST table.
struct Listing {
    CClient& Session;
    const RequesterInfo& Requester;
    const DataHeader& Header;
    bool Binary;
    bool Numbered;
};

// Does nothing for a binary session, so callers need not test the mode before a text line. The
// length includes the NUL: "\r\n" goes out as 3 bytes.
void Say(const Listing& listing, const char* text)
{
    if (!listing.Binary)
        SendClientReply(listing.Session, RESULT_OK, &listing.Header, text,
                        static_cast<int>(std::strlen(text)) + 1, false);
}

// Only a numbered listing touches the table; a partial one gives kNoListIndex and leaves the
// numbers of the last full listing valid. The index is preset, so an entry that Add gives no index
// carries kNoIndex.
std::int16_t Number(const Listing& listing, const char* name)
{
    if (!listing.Numbered) return kNoListIndex;
    std::uint16_t index = CListIndexTable::kNoIndex;
    listing.Session.ListTable().Add(name, index);
    return static_cast<std::int16_t>(index);
}

// size is the encoder's result: a failed encode (below 1) is logged and never sent.
void SendEvent(const Listing& listing, TervoEvent event, const std::uint8_t* data, int size)
{
    ClientServices* services = Services();
    if (size < 1) {
        TervoLog(LOG_ERROR, listing.Requester.Id, "ExecuteLISTCmd",
                 "Entry of event 0x%4.4X could not be encoded", event);
        return;
    }
    // Without the services there is no client registry to send through, and the event is dropped.
    if (services != nullptr)
        services->ClientRegistry().SendClientEvent(listing.Requester, ID_NONE, event, data, size,
                                                   0);
}

// The entry's record as EVT_DEVICE_FOUND; the records are new, so the sender id is 0.
void SendEntry(const Listing& listing, const DeviceRecord& record, std::int16_t index)
{
    DeviceInfoBlock block;
    GetDeviceInfoRecord(record, block);
    // Set after the block has been filled from the record, which knows nothing of the list number.
    block.ListIndex = index;
    std::uint8_t encoded[kDeviceInfoEventBufferSize];
    SendEvent(listing, EVT_DEVICE_FOUND, encoded,
              EncodeDeviceInfo(encoded, sizeof encoded, ToDeviceInfoFields(block)));
}

// name and, when the default options have a text, a blank and that text.
void MakeListedName(char* out, const char* base)
{
    // out must have room for kConnectionStrSize bytes, since the pointer does not carry its size.
    // The options are written into the name so that it states them in full when it is later used
    // to connect.
    ConnectionOptions options;
    SetDefaultConnectionOptions(options);
    char words[kOptionsTextSize] = {};  // the size FormatConnectionOptions writes
    FormatConnectionOptions(options, words);
    if (words[0] != '\0')
        FormatTo(out, kConnectionStrSize, "%s %s", base, words);
    else
        FormatTo(out, kConnectionStrSize, "%s", base);
}

// Calls each with every name of a comma-separated list, in order.
template <typename Each>
void ForEachName(char* list, Each each)
{
    // The list is changed in place: each comma becomes a NUL, and the names passed on point into
    // it. "a,,b" calls each for "a" and "b" and skips the empty middle; "a," ends at the NUL after
    // the comma.
    for (char* walk = list; *walk != '\0';) {
        char* comma = std::strchr(walk, ',');
        if (comma != nullptr) *comma = '\0';
        if (*walk != '\0') each(walk);
        if (comma == nullptr) break;
        walk = comma + 1;
    }
}

// A text session sees each port twice, at 115200 and at 19200, and a numbered listing gives each
// line its own number. A binary session gets one entry, at 115200, so the same ports take half as
// many numbers there.
void ListSerialPort(const Listing& listing, const char* port)
{
    char name[kConnectionStrSize];
    Format256 base("%s:%s:%i", "ser", port, 115200);
    MakeListedName(name, base);
    const std::int16_t index = Number(listing, name);
    if (listing.Binary) {
        DeviceRecord record;
        // The record is parsed from the very name that was numbered, so the entry and the table
        // describe the same connection.
        ParseConnectionStr(record, name);
        SendEntry(listing, record, index);
        return;
    }
    Say(listing, BoundedText<kListLineSize>("%2.2i Serial %s:115200 %s\r\n", index, port, name));
    Format256 slow("%s:%s:%i", "ser", port, 19200);
    MakeListedName(name, slow);
    const std::int16_t slowIndex = Number(listing, name);
    Say(listing, BoundedText<kListLineSize>("%2.2i Serial %s:19200 %s\r\n", slowIndex, port, name));
}

void ListSerialPorts(const Listing& listing)
{
    // A failed allocation ends only this section; the caller goes on with the next one.
    std::unique_ptr<char[]> ports(new (std::nothrow) char[kDeviceListSize]);
    if (!ports) return;
    // Both the count and the first byte are tested, so the walk below starts with a list that has
    // text in it.
    if (EnumSerialPorts(ports.get()) < 1 || ports[0] == '\0') {
        Say(listing, "No serial port based connection detected\r\n");
        return;
    }
    ForEachName(ports.get(), [&](const char* port) { ListSerialPort(listing, port); });
}

// The card's first two identifiers: from its connection when one is open, else from the card.
void ReadPciInfo(const char* name, std::uint16_t& first, std::uint16_t& second)
{
    // Zeroed first, so a card that cannot be opened leaves both identifiers 0 and is still listed.
    first = second = 0;
    ClientServices* services = Services();
    // UseConnection tells whether the callback ran. If it did, the identifiers were read from the
    // open connection under its device lock, and the card is not opened a second time.
    const bool open =
        services != nullptr &&
        services->ConnectionRegistry().UseConnection(name, [&](CConnection& connection) {
            platform::CriticalSectionLock device(connection.DeviceLock);
            first = connection.PciInfo[0];
            second = connection.PciInfo[1];
        });
    if (open) return;
    PciTransport card;
    card.PciInit();
    DeviceRecord record;
    ParseConnectionStr(record, name);
    // A failed open returns at once, with nothing to close. After a successful one the card is
    // closed again before the results are handed over, so listing does not keep it occupied.
    if (card.PciOpen(READ_MODE_BACKGROUND, record.Address) != RESULT_OK) return;
    std::uint16_t info[kPciInfoCount] = {};
    card.PciGetInfo(info);
    card.PciClose();
    first = info[0];
    second = info[1];
}

// The number is taken before the card is read, so a card keeps its place in the table even when
// its identifiers cannot be had.
void ListPciDevice(const Listing& listing, const char* device)
{
    char name[kConnectionStrSize];
    Format256 base("%s:%s", "pci", device);
    MakeListedName(name, base);
    const std::int16_t index = Number(listing, name);
    std::uint16_t first = 0, second = 0;
    ReadPciInfo(name, first, second);
    const std::uint8_t modelId = TervoGetModelIdFromPciInfo(first, second);
    char model[kModelNameSize] = {};
    TervoGetModelIdStr(modelId, model, kModelNameSize);
    if (!listing.Binary) {
        Say(listing,
            BoundedText<kListLineSize>("%2.2i PCI %s %s %s\r\n", index, device, name, model));
        return;
    }
    DeviceRecord record;
    ParseConnectionStr(record, name);
    // The connection string does not tell the model, so the model found from the card is put into
    // the record after parsing; parsing later could overwrite it.
    record.ModelId = modelId;
    TervoGetModelIdStr(modelId, record.Model, kModelNameSize);
    SendEntry(listing, record, index);
}

void ListPciDevices(const Listing& listing)
{
    std::unique_ptr<char[]> devices(new (std::nothrow) char[kDeviceListSize]);
    if (!devices) return;
    if (EnumPciDevices(devices.get()) < 1 || devices[0] == '\0') {
        Say(listing, "No PCI based connection detected\r\n");
        return;
    }
    ForEachName(devices.get(), [&](const char* device) { ListPciDevice(listing, device); });
}

// Every found entry is numbered before the form is chosen, so both modes give the same numbers for
// the network part. In text the record's type decides which fields are shown.
void ListFoundDevice(const Listing& listing, const DeviceRecord& record)
{
    const std::int16_t index = Number(listing, record.Connection);
    if (listing.Binary) {
        SendEntry(listing, record, index);
        return;
    }
    BoundedText<kListLineSize> line;
    if (record.Type == CONN_ETH_MAC) {
        // A MAC entry's address field holds the six MAC bytes.
        const std::uint8_t* m = record.Mac;
        // Each byte takes two digits with a leading zero: 0, 10 and 255 become 00, 0A and FF.
        Format256 mac("%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", m[0], m[1], m[2], m[3], m[4], m[5]);
        line = BoundedText<kListLineSize>("%2.2i DHCP %s %s %i\r\n", index, mac.c_str(),
                                          record.Connection, static_cast<int>(record.Serial));
    } else if (record.Type == CONN_ETH_UNREACHABLE) {
        line = BoundedText<kListLineSize>("%2.2i Unreachable %s %s %s\r\n", index, record.Address,
                                          record.Connection, record.Revision);
    } else {
        line = BoundedText<kListLineSize>("%2.2i Ethernet %s %s %s %i\r\n", index, record.Address,
                                          record.Connection, record.Revision,
                                          static_cast<int>(record.Serial));
    }
    Say(listing, line);
}

// The search fills a local list, which is then emptied entry by entry. The BOOTP server is passed
// when there is one; the search is also called without it.
void ListNetwork(const Listing& listing)
{
    DeviceList found;
    ClientServices* services = Services();
    const TervoError searched =
        SearchNetController(found, services != nullptr ? &services->BootpServer() : nullptr);
    if (searched < 0) {
        // Said, so that an empty section is never mistaken for an empty network.
        Say(listing, BoundedText<kListLineSize>("Unable to search the network: %s(%i)\r\n",
                                                GetErrorStr(searched), searched));
        return;
    }
    // No return is needed here: with an empty list the loop below ends on its first pass.
    if (GetListCount(found) == 0) Say(listing, "No Ethernet based connection detected\r\n");
    for (;;) {
        std::unique_ptr<DeviceEntry> entry;
        {
            // The lock covers only the unlinking. From then on entry owns the record, so it can be
            // sent without holding the list and is freed at the end of the pass.
            platform::CriticalSectionLock hold(found.Lock());
            entry = ListUnlink(found.Items(), found.Items().head);
        }
        if (!entry) break;
        ListFoundDevice(listing, entry->Record);
    }
}

// DEVICE runs the serial, PCI and network sections in that order; each other type runs its one
// section. The blank lines between sections are sent in text even where a section is left out.
TervoError ListDevices(CClient& session, const RequesterInfo& requester, const DataHeader& header)
{
    const Listing listing{session, requester, header, session.Mode() == SESSION_BINARY,
                          header.Type == TYPE_DEVICE};
    Say(listing, kLineEnd);
    // Cleared before the first section adds a name, so old entries do not mix with the new
    // numbers. CONNECT or CONFIG IP by number refers to the latest full listing.
    if (listing.Numbered) session.ListTable().Clear();
    // A binary client gets this reply before its entries, which follow as events. It is sent as 14
    // bytes, without the NUL that the text lines carry.
    if (listing.Binary)
        SendClientReply(session, RESULT_OK, &header, kSearchStarted, sizeof kSearchStarted - 1,
                        false);
    if (header.Type == TYPE_DEVICE || header.Type == TYPE_SERIAL) ListSerialPorts(listing);
    Say(listing, kLineEnd);
    if (header.Type == TYPE_DEVICE || header.Type == kListPciType) ListPciDevices(listing);
    Say(listing, kLineEnd);
    if (header.Type == TYPE_DEVICE || header.Type == TYPE_ETHERNET) ListNetwork(listing);
    // The start reply was the binary client's only direct one; a text client gets a closing line,
    // with the last argument true.
    if (listing.Binary) return RESULT_OK;
    return SendClientReply(session, RESULT_OK, &header, kLineEnd, sizeof kLineEnd, true);
}

void SendInterface(const Listing& listing, const BootpInterfaceEntry& entry)
{
    InterfaceInfoFields fields;
    fields.Address = entry.Address;
    FormatTo(fields.AddressText, sizeof fields.AddressText, "%s", entry.AddressText);
    FormatTo(fields.NetMask, sizeof fields.NetMask, "%s", entry.Netmask);
    FormatTo(fields.Broadcast, sizeof fields.Broadcast, "%s", entry.Broadcast);
    std::uint8_t encoded[kInterfaceInfoBufferSize];
    SendEvent(listing, EVT_NET_INTERFACE, encoded,
              EncodeInterfaceInfo(encoded, sizeof encoded, fields));
}

// Interfaces go out as events in both modes, since SendEvent does not look at Binary; only the
// closing reply differs. The listing is not numbered, so the LIST table stays as it was.
TervoError ListInterfaces(CClient& session, const RequesterInfo& requester,
                          const DataHeader& header)
{
    const Listing listing{session, requester, header, session.Mode() == SESSION_BINARY, false};
    ClientServices* services = Services();
    if (services != nullptr) {
        CBootpSrv& bootp = services->BootpServer();
        // The count and the list come from separate calls, so two spare entries are added: 3
        // interfaces give room for 5. The same room is passed on as the bound for filling the
        // array.
        const int room = bootp.InterfaceCount() + 2;
        std::unique_ptr<BootpInterfaceEntry[]> entries(new (std::nothrow)
                                                           BootpInterfaceEntry[room]);
        // A failed allocation counts as 0 entries: the loop sends nothing and the closing reply
        // still goes out.
        const int count = entries ? bootp.GetInterfaceList(entries.get(), room) : 0;
        for (int i = 0; i < count; ++i)
            SendInterface(listing, entries[i]);
    }
    if (listing.Binary) return SendClientReply(session, RESULT_OK, &header, nullptr, 0, false);
    return SendClientReply(session, RESULT_OK, &header, kLineEnd, sizeof kLineEnd, true);
}

}  // namespace

// The four device types share ListDevices, which looks at the type again to pick its sections. A
// new type must therefore be added in both places, or it would pass here and list nothing.
TervoError ExecuteLISTCmd(CClient& session, const RequesterInfo& requester,
                          const DataHeader& header)
{
    switch (header.Type) {
    case TYPE_DEVICE:
    case TYPE_SERIAL:
    case kListPciType:
    case TYPE_ETHERNET:
        return ListDevices(session, requester, header);
    case TYPE_NIC:
        return ListInterfaces(session, requester, header);
    default:
        return AnswerUnsupported(session, header);
    }
}
