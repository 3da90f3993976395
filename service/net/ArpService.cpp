/*
 * Probes addresses, clears cached ARP entries and lists local addresses, passing the system work
 * to one replaceable resolver. Text addresses are parsed to network-order values on the way in,
 * and resolver results are turned into log lines, a copied MAC or comma-separated text on the way
 * out. The resolver pointer is the state the functions share; it is atomic, so it can be exchanged
 * while other threads read it. An exchange does not wait for calls already running on the old
 * resolver, which must outlive them.
 */
#include "net/ArpService.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/CTervoLogger.h"
#include "core/ServiceNames.h"
#include "platform/ArpResolverLinux.h"

namespace {

// The probe's failures, by the numbers the service's logs have always named them with.
constexpr int kArpErrorGenFailure = 31;  // nobody answered
constexpr int kArpErrorBadNetName = 67;  // no local link leads to the address
constexpr int kArpErrorInvalidParameter = 87;

// Room for an IPv4 address in dotted text with its terminator.
constexpr int kAddressTextSize = INET_ADDRSTRLEN;

platform::ArpResolverLinux g_linuxResolver;
std::atomic<platform::ArpResolver*> g_resolver{&g_linuxResolver};

platform::ArpResolver& Resolver()
{
    return *g_resolver.load();
}

// On failure address keeps its previous value; RemoveArpRecord relies on this to log a defined
// number for text that does not parse.
bool ParseAddress(const char* text, platform::Ipv4Address& address)
{
    in_addr parsed{};
    if (text == nullptr || ::inet_pton(AF_INET, text, &parsed) != 1) return false;
    address = parsed.s_addr;
    return true;
}

const char* ArpErrorName(int error)
{
    switch (error) {
    case kArpErrorGenFailure:
        return "ERROR_GEN_FAILURE - This is consider as valid response when ARP not received.";
    case kArpErrorBadNetName:
        return "ERROR_BAD_NET_NAME";
    case kArpErrorInvalidParameter:
        return "ERROR_INVALID_PARAMETER";
    default:
        return nullptr;
    }
}

// Failures of our own are logged with their number and name; a refusal of the system only
// with its errno, which must not be mistaken for one of the named numbers.
void LogArpFailure(int error, bool fromSystem)
{
    TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "SendArpPkt", "Error: SendArp failed with error: %d",
             error);
    const char* name = fromSystem ? nullptr : ArpErrorName(error);
    if (name != nullptr) TervoLog(LOG_ERROR, ID_SERVER_SYSTEM, "SendArpPkt", "%s", name);
}

// Called only for results other than Answered. The default branch takes each remaining status as
// silence from the address.
void LogProbeFailure(const platform::ArpProbeResult& result)
{
    switch (result.status) {
    case platform::ArpProbeStatus::NoInterface:
        LogArpFailure(kArpErrorBadNetName, false);
        break;
    case platform::ArpProbeStatus::SystemError:
        LogArpFailure(result.systemError, true);
        break;
    default:
        LogArpFailure(kArpErrorGenFailure, false);
        break;
    }
}

// On entry *macLength is the room at mac, on return the number of bytes written: 6 stays 6, while
// 4 becomes 0 and mac is left untouched. The probe itself still counts as answered in both cases.
void CopyMac(const platform::MacAddress& found, std::uint8_t* mac, std::uint32_t* macLength)
{
    if (mac == nullptr || macLength == nullptr) return;
    if (*macLength < platform::kMacLength) {
        *macLength = 0;
        return;
    }
    std::memcpy(mac, found.data(), platform::kMacLength);
    *macLength = platform::kMacLength;
}

// text must have room for kAddressTextSize characters; it becomes empty if the conversion fails.
void AddressText(platform::Ipv4Address address, char* text)
{
    in_addr value{};
    value.s_addr = address;
    if (::inet_ntop(AF_INET, &value, text, kAddressTextSize) == nullptr) text[0] = '\0';
}

void LogEntry(const platform::ArpEntry& entry)
{
    char text[kAddressTextSize];
    AddressText(entry.address, text);
    const platform::MacAddress& m = entry.mac;
    TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "RemoveArpRecord",
             "ARP record: %s[%X](%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X)", text, entry.address, m[0],
             m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

bool SendArpPkt(const char* address, std::uint8_t* mac, std::uint32_t* macLength)
{
    platform::Ipv4Address target = 0;
    if (!ParseAddress(address, target)) {
        LogArpFailure(kArpErrorInvalidParameter, false);
        return false;
    }
    const platform::ArpProbeResult result = Resolver().Probe(target);
    if (result.status != platform::ArpProbeStatus::Answered) {
        LogProbeFailure(result);
        return false;
    }
    TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "SendArpPkt", "ARP data(size: %i) received",
             static_cast<int>(platform::kMacLength));
    CopyMac(result.mac, mac, macLength);
    return true;
}

bool RemoveArpRecord(const char* address)
{
    // The preset value is what the log line below shows, as FFFFFFFF, when the text is missing or
    // is not an address.
    platform::Ipv4Address target = INADDR_NONE;
    const bool valid = ParseAddress(address, target);
    TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "RemoveArpRecord", "Removing ARP record for %s(%X)",
             address != nullptr ? address : "", target);
    if (!valid) return true;  // nothing can be cached for an address that is none

    std::vector<platform::ArpEntry> entries;
    int error = 0;
    if (!Resolver().ReadTable(entries, error)) return false;
    for (const platform::ArpEntry& entry : entries) {
        LogEntry(entry);
        // The scan goes on after a match, since the same address can be cached on more than one
        // interface.
        if (entry.address != target) continue;
        TervoLog(LOG_DEBUG, ID_SERVER_SYSTEM, "RemoveArpRecord", "Deleting record!!");
        // The outcome of a single deletion does not change the result; only an unreadable table
        // makes this function return false.
        Resolver().DeleteEntry(entry);
    }
    return true;
}

int GetLocalIpList(char* text, int capacity)
{
    std::vector<platform::Ipv4Address> addresses;
    if (text == nullptr || capacity < 1 || !Resolver().LocalAddresses(addresses)) return 0;
    text[0] = '\0';
    int length = 0;
    for (const platform::Ipv4Address address : addresses) {
        char dotted[kAddressTextSize];
        AddressText(address, dotted);
        const int size = static_cast<int>(std::strlen(dotted));
        if (length + size + 1 >= capacity) continue;
        std::memcpy(text + length, dotted, size);
        text[length + size] = ',';
        length += size + 1;
        text[length] = '\0';
    }
    return static_cast<int>(addresses.size());
}

// The returned resolver may be the Linux one; handing it back here later restores the earlier
// state.
platform::ArpResolver* SetArpResolver(platform::ArpResolver* resolver)
{
    if (resolver == nullptr) resolver = &g_linuxResolver;
    return g_resolver.exchange(resolver);
}
