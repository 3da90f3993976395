/*
 * Finds controllers by sending a query to a multicast group out of the local interfaces and
 * turning the answers into device records. SearchNetController drives one pass: it sets up the
 * socket, sends the query, gathers one answer per address, probes each address by ARP for the MAC
 * and serial, and sends a closing datagram while the socket is still open. After that it withdraws
 * the BOOTP requests of the listed MACs and sorts the list. The list's lock is taken only for
 * short steps, not while waiting for answers or probes.
 */
#include "discovery/NetSearch.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/ConnectionString.h"
#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "discovery/CBootpSrv.h"
#include "net/ArpService.h"
#include "net/CMulticastCore.h"
#include "platform/Clock.h"

namespace {

constexpr std::uint8_t kSearchQuery[] = {0x12, 0x16, 0x0D};
constexpr char kSearchClosing[] = "IHS=>-1\r";
constexpr int kSearchAddressSize = 128;
constexpr int kMaxLocalAddresses = 128;

struct SearchAnswer {
    std::string Address;
    std::string Revision;
};

void LogSearch(int level, const char* text)
{
    TervoLog(level, ID_SERVER_SYSTEM, "SearchNetController", "%s", text);
}

// Sends one datagram to the search group out of every local interface; a failure on one
// interface does not keep the others from being tried.
void SendToGroup(CMulticastCore& socket, const void* data, int size)
{
    char list[kSearchAddressListSize] = {};
    if (GetLocalIpList(list, sizeof list) < 1) return;
    int done = 0;
    // Each address in the list is followed by a comma, so the walk cuts the text in place at the
    // comma and ends when the next address would start at the terminator. The cap on done bounds
    // the number of sends.
    for (char* walk = list; *walk != '\0' && done < kMaxLocalAddresses; ++done) {
        char* comma = std::strchr(walk, ',');
        if (comma != nullptr) *comma = '\0';
        if (socket.SetInterface(walk) == tervo::RESULT_OK)
            socket.SendTo(data, size, kSearchGroup, kSearchPort);
        if (comma == nullptr) break;
        walk = comma + 1;
    }
}

bool Listed(const std::vector<SearchAnswer>& answers, const char* address)
{
    for (const SearchAnswer& answer : answers) {
        if (answer.Address == address) return true;
    }
    return false;
}

std::vector<SearchAnswer> CollectAnswers(CMulticastCore& socket)
{
    std::vector<SearchAnswer> answers;
    const std::uint32_t start = platform::TickCount();
    // The unsigned subtraction gives the right elapsed time even when the tick counter wraps. The
    // limit is tested between receives, so a last quiet wait that began just before 10000 ms still
    // runs to its end.
    while (platform::TickCount() - start < kSearchLimitMs) {
        char bytes[kSearchAnswerSize + 1] = {};
        char address[kSearchAddressSize] = {};
        const TervoError received =
            socket.Recv(bytes, kSearchAnswerSize, kSearchQuietMs, address, sizeof address, nullptr);
        if (received == tervo::ERR_TIMEOUT) break;
        // An empty datagram or a receive error other than the time-out does not end the search;
        // the time limit above still bounds the loop.
        if (received < 1) continue;
        // Answers of one address after its first add nothing: the same controller again.
        if (Listed(answers, address)) continue;
        // The length is clamped so that a count above the buffer, say 1500 against 1024, does not
        // read past the bytes held here.
        answers.push_back(
            {address,
             std::string(bytes, static_cast<std::size_t>(
                                    received < kSearchAnswerSize ? received : kSearchAnswerSize))});
    }
    if (platform::TickCount() - start >= kSearchLimitMs)
        LogSearch(LOG_WARNING, "Search ended at its time limit while answers kept coming");
    return answers;
}

// The ARP probe decides the record's type: an address that answered the query but not the probe is
// still listed, as unreachable, with a zeroed MAC and an unknown serial.
void MakeDeviceRecord(const SearchAnswer& answer, DeviceRecord& record)
{
    std::uint8_t mac[kMacSize] = {};
    std::uint32_t macLength = sizeof mac;
    const bool reached =
        SendArpPkt(answer.Address.c_str(), mac, &macLength) && macLength == kMacSize;
    if (!reached) std::memset(mac, 0, sizeof mac);
    const std::uint32_t type = reached ? CONN_ETH_UDP : CONN_ETH_UNREACHABLE;
    if (reached) {
        Format128 line("Device IP(%s) MAC(%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X)",
                       answer.Address.c_str(), mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        LogSearch(LOG_INFO, line);
    } else {
        Format128 line("Device IP(%s) Unreachable", answer.Address.c_str());
        LogSearch(LOG_INFO, line);
    }
    ConnectionOptions options;
    SetDefaultConnectionOptions(options);
    char connection[kConnectionStrSize];
    MakeConnectionStr(connection, type, answer.Address.c_str(), options);
    ParseConnectionStr(record, connection);
    // The parser does not take the unreachable form back; the search knows what it built.
    record.Type = type;
    // These fields are set after the parse, so nothing it writes to the record can replace them.
    std::memcpy(record.Mac, mac, sizeof mac);
    record.Serial = reached ? TervoGetSerialFromMac(mac, kMacSize) : SERIAL_UNKNOWN;
    SetModelFromRevision(record, answer.Revision.c_str());
}

// The MACs are copied under the list's lock and the BOOTP server is called after its release, so
// the list's lock is not held while the server takes its own locks or sends notices.
void WithdrawBootpRequests(DeviceList& list, CBootpSrv& bootp)
{
    std::vector<std::vector<std::uint8_t>> macs;
    {
        platform::CriticalSectionLock hold(list.Lock());
        for (const DeviceEntry* walk = list.Items().head; walk != nullptr; walk = walk->next)
            macs.emplace_back(walk->Record.Mac, walk->Record.Mac + kMacSize);
    }
    // A controller that answers the search has an address and needs no BOOTP answer.
    for (const auto& mac : macs) {
        // The notice must go first: it is sent for a recorded request of this MAC, and after the
        // removal there would be none to announce.
        bootp.NotifyClients(mac.data());
        bootp.RemoveRequestByMac(mac.data());
    }
}

// An exchange sort by list position; both items are looked up again in each inner step because a
// swap changes what stands at i. The order is that of text, not numbers: of two strings differing
// only in a final 10 and 9, the one with 10 comes first.
void SortByConnection(DeviceList& list)
{
    platform::CriticalSectionLock hold(list.Lock());
    const int count = ListCount(list.Items());
    for (int i = 0; i + 1 < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const DeviceEntry* a = ListItemAt(list.Items(), i);
            const DeviceEntry* b = ListItemAt(list.Items(), j);
            if (std::strcmp(a->Record.Connection, b->Record.Connection) > 0)
                ListSwapItems(list.Items(), i, j);
        }
    }
}

}  // namespace

TervoError SearchNetController(DeviceList& list, CBootpSrv* bootp)
{
    CMulticastCore socket;
    const TervoError setUp = socket.SetupServer(nullptr, kSearchLocalPort);
    if (setUp != tervo::RESULT_OK) {
        Format128 line("Cannot set up the search socket: %i", setUp);
        LogSearch(LOG_ERROR, line);
        return setUp;
    }
    SendToGroup(socket, kSearchQuery, sizeof kSearchQuery);
    const std::vector<SearchAnswer> answers = CollectAnswers(socket);
    for (const SearchAnswer& answer : answers) {
        DeviceRecord record;
        MakeDeviceRecord(answer, record);
        list.Add(record);
    }
    // The size leaves out the string's terminator, which is not part of the datagram.
    SendToGroup(socket, kSearchClosing, sizeof kSearchClosing - 1);
    socket.Close();
    if (bootp != nullptr) WithdrawBootpRequests(list, *bootp);
    SortByConnection(list);
    return tervo::RESULT_OK;
}
