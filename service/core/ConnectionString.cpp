/*
 * Converts between connection strings such as "eth:tcp:host:102 -s" and device records. Parsing
 * cuts the text at the first blank: the tail goes to the option parser, the head is split at
 * colons and handed to the reader of its transport, whose result decides whether type, port and
 * text are kept or reset. MakeConnectionStr builds a string from type, address and options, and
 * IsSameDevice parses a string to compare it with a record.
 */
#include "core/ConnectionString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/BoundedFormat.h"

namespace {

constexpr std::size_t kMaxConnectionInput = 1023;
constexpr int kMaxParts = 8;  // "mac" and six bytes is the longest form
constexpr int kMacParts = kMacSize;
constexpr unsigned kByteMask = 0xFF;

constexpr const char* kTransportEthernet = "eth";
constexpr const char* kTransportSerial = "ser";
constexpr const char* kTransportPci = "pci";
constexpr const char* kTransportMac = "mac";
constexpr const char* kEthernetTcp = "tcp";
constexpr const char* kEthernetUdp = "udp";
constexpr const char* kEthernetUnreachable = "unreachable";

// The colon-separated parts of the connection word; empty parts are skipped.
struct Parts {
    char* part[kMaxParts] = {};
    int count = 0;
};

// strtok_r writes terminators into word and the parts point into it, so word must outlive them.
// Skipping empty parts shifts the later ones: "eth:tcp::102" gives three parts, with "102" in the
// address position. Parts after the eighth are ignored.
Parts SplitAtColons(char* word)
{
    Parts parts;
    char* save = nullptr;
    for (char* p = strtok_r(word, ":", &save); p != nullptr && parts.count < kMaxParts;
         p = strtok_r(nullptr, ":", &save)) {
        parts.part[parts.count++] = p;
    }
    return parts;
}

// A decimal number as the C library reads it: leading digits only, 0 when there are none,
// held to the int32 range.
std::int32_t ReadDecimal(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void SetAddress(DeviceRecord& record, const char* address)
{
    CopyText(record.Address, address);
}

void ClearAddress(DeviceRecord& record)
{
    std::memset(record.Address, 0, sizeof(record.Address));
}

// The result of reading the transport-specific parts: false means the parse stopped.
struct TransportResult {
    bool complete = false;
    std::uint32_t type = CONN_NONE;
    std::int32_t port = kNoPort;
};

// Needs four parts: transport, protocol, address and port. A protocol other than tcp or udp leaves
// the type at CONN_NONE, but the parse still completes when a port follows.
TransportResult ReadEthernet(DeviceRecord& record, const Parts& parts)
{
    TransportResult result;
    if (parts.count < 3) return result;
    if (strcasecmp(parts.part[1], kEthernetTcp) == 0) result.type = CONN_ETH_TCP;
    if (strcasecmp(parts.part[1], kEthernetUdp) == 0) result.type = CONN_ETH_UDP;
    SetAddress(record, parts.part[2]);
    // Without a port the parse stops; the type already set in result has no effect, because the
    // caller resets the record's type.
    if (parts.count < 4) {
        ClearAddress(record);
        return result;
    }
    result.port = ReadDecimal(parts.part[3]);
    result.complete = true;
    return result;
}

TransportResult ReadSerial(DeviceRecord& record, const Parts& parts)
{
    TransportResult result;
    if (parts.count < 2) {
        ClearAddress(record);
        return result;
    }
    SetAddress(record, parts.part[1]);
    // A missing rate stops the parse but leaves the address in the record, unlike an unsupported
    // rate, which clears it below.
    if (parts.count < 3) return result;
    const std::int32_t baud = ReadDecimal(parts.part[2]);
    // The sign is checked before the cast, since -1 would otherwise turn into 4294967295.
    const std::uint32_t type =
        baud > 0 ? SerialTypeOfBaud(static_cast<std::uint32_t>(baud)) : CONN_NONE;
    if (type != CONN_NONE) {
        result.type = type;
        result.complete = true;
        return result;
    }
    ClearAddress(record);
    return result;
}

TransportResult ReadPci(DeviceRecord& record, const Parts& parts)
{
    TransportResult result;
    if (parts.count < 2) return result;
    SetAddress(record, parts.part[1]);
    result.type = CONN_PCI;
    result.complete = true;
    return result;
}

// The MAC bytes go into Address as raw bytes; a short MAC names nothing. The type stays
// CONN_NONE: a BOOTP request is not a device that can be connected.
TransportResult ReadMac(DeviceRecord& record, const Parts& parts)
{
    TransportResult result;
    result.complete = true;
    // "mac" and six bytes make seven parts, so bytes is 6; an eighth part is ignored, and a lone
    // "mac" gives 0.
    const int bytes = parts.count - 1 < kMacParts ? parts.count - 1 : kMacParts;
    for (int i = 0; i < bytes; ++i) {
        // A part that is not hexadecimal reads as 0, and only the low eight bits are kept, so
        // "1FF" is stored as FF. Address may therefore hold zero bytes and is not text here.
        const unsigned long value = std::strtoul(parts.part[i + 1], nullptr, 16);
        record.Address[i] = static_cast<char>(value & kByteMask);
    }
    if (bytes == kMacParts) {
        std::memcpy(record.Mac, record.Address, kMacSize);
    } else {
        ClearAddress(record);
        std::memset(record.Mac, 0, sizeof(record.Mac));
    }
    return result;
}

// An empty or unknown transport counts as complete, with type CONN_NONE and no port, so
// ParseConnectionStr still keeps the original text in Connection.
TransportResult ReadTransport(DeviceRecord& record, const Parts& parts)
{
    if (parts.count < 1) return TransportResult{true};
    const char* transport = parts.part[0];
    if (strcasecmp(transport, kTransportEthernet) == 0) return ReadEthernet(record, parts);
    if (strcasecmp(transport, kTransportSerial) == 0) return ReadSerial(record, parts);
    if (strcasecmp(transport, kTransportPci) == 0) return ReadPci(record, parts);
    if (strcasecmp(transport, kTransportMac) == 0) return ReadMac(record, parts);
    return TransportResult{true};
}

// The fixed parts of a connection string of this type into out; false for other types.
bool FormatTypeAndAddress(char* out, std::uint32_t type, const char* address)
{
    switch (type) {
    case CONN_ETH_UDP:
        // The port is written as kNoPort because ReadEthernet accepts a string only when a fourth
        // part is present.
        FormatTo(out, kConnectionStrSize, "%s:%s:%s:%i", kTransportEthernet, kEthernetUdp, address,
                 kNoPort);
        return true;
    case CONN_ETH_TCP:
        FormatTo(out, kConnectionStrSize, "%s:%s:%s:%i", kTransportEthernet, kEthernetTcp, address,
                 kNoPort);
        return true;
    case CONN_ETH_UNREACHABLE:
        FormatTo(out, kConnectionStrSize, "%s:%s:%s:%i", kTransportEthernet, kEthernetUnreachable,
                 address, kNoPort);
        return true;
    case CONN_ETH_MAC:
        // The address must be text here; the raw bytes ReadMac stores in a record cannot be passed
        // as they are.
        FormatTo(out, kConnectionStrSize, "%s:%s", kTransportMac, address);
        return true;
    case CONN_PCI:
        FormatTo(out, kConnectionStrSize, "%s:%s", kTransportPci, address);
        return true;
    default:
        break;
    }
    // What is left is either a serial type, whose rate becomes the third part, or a type without a
    // string form, for which out is not written.
    const std::uint32_t baud = SerialBaudOfType(type);
    if (baud == 0) return false;
    FormatTo(out, kConnectionStrSize, "%s:%s:%lu", kTransportSerial, address,
             static_cast<unsigned long>(baud));
    return true;
}

}  // namespace

void ParseConnectionStr(DeviceRecord& record, const char* text)
{
    // Done before the null check, so a null text still leaves an initialised record.
    InitDeviceRecord(record);
    if (text == nullptr) return;

    char copy[kMaxConnectionInput + 1] = {};
    CopyText(copy, text);

    char* blank = std::strchr(copy, ' ');
    if (blank != nullptr) {
        *blank = '\0';
        // Unknown option words do not fail the parse, as the result is not looked at. The options
        // stay in the record even when the transport part turns out incomplete.
        ParseConnectionOptions(record.Options, blank + 1);
    }

    const TransportResult result = ReadTransport(record, SplitAtColons(copy));
    if (!result.complete) {
        record.Type = CONN_NONE;
        record.Port = kNoPort;
        std::memset(record.Connection, 0, sizeof(record.Connection));
        return;
    }
    record.Type = result.type;
    record.Port = result.port;
    // Taken from text because copy has been cut up by now; the option words are included.
    CopyText(record.Connection, text);
}

char* MakeConnectionStr(char* out, std::uint32_t type, const char* address,
                        ConnectionOptions& options)
{
    std::memset(out, 0, kConnectionStrSize);
    if (address == nullptr) address = "";
    // Options are added only behind a type and address, so a type without a string form gives an
    // empty text.
    if (FormatTypeAndAddress(out, type, address)) {
        char words[kOptionsTextSize];
        FormatConnectionOptions(options, words);
        if (words[0] != '\0') {
            const std::size_t used = std::strlen(out);
            FormatTo(out + used, kConnectionStrSize - used, " %s", words);
        }
    }
    // The caller's options go back to the defaults on every path, so this must come after
    // FormatConnectionOptions has read them.
    SetDefaultConnectionOptions(options);
    return out;
}

bool IsSameDevice(const DeviceRecord& record, const char* text)
{
    if (record.Type == CONN_NONE) return false;
    DeviceRecord other;
    ParseConnectionStr(other, text);
    // Types need only share a family; port and options play no part, so strings differing just in
    // those name the same device.
    if (GetConnectionFamily(record.Type) != GetConnectionFamily(other.Type)) return false;
    if (record.Type == CONN_ETH_UNREACHABLE || other.Type == CONN_ETH_UNREACHABLE) return false;
    return strcasecmp(record.Address, other.Address) == 0;
}
