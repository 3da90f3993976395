/*
 * Turns connection strings into fields and builds such strings from their parts. Parse cuts the
 * text at blanks: the first piece is the address, split again at ':' and read by its keyword, and
 * the later pieces are options. IsSameConnection compares two parsed results, while the builders
 * and the option functions work on text alone. One table of baud rates serves both Parse and
 * BaudRate, so the two directions agree.
 */
#include "client/records/ConnectionAddress.h"

#include <QHostAddress>
#include <QStringList>

#include "settings/SettingsPaths.h"

namespace {

const QLatin1Char kPartSeparator(':');
const QLatin1Char kOptionSeparator(' ');
const QLatin1Char kQuote('"');

const QString kOptionSilent = QStringLiteral("-s");
const QString kOptionDataRecordsOff = QStringLiteral("-droff");
const QString kOptionInterruptsOff = QStringLiteral("-eioff");
const QString kOptionMessagesOff = QStringLiteral("-cfoff");
const QString kOptionCommLog = QStringLiteral("-commlog");

// Least number of ':' parts per keyword, the keyword included; Parse checks them before it indexes
// into the parts. Extra parts are tolerated.
constexpr int kEthernetParts = 4;
constexpr int kSerialParts = 3;
constexpr int kPciParts = 2;
constexpr int kMacParts = 7;

struct BaudKind {
    int Baud;
    quint8 Kind;
};

// Read from rate to kind by Parse and from kind to rate by BaudRate. A rate that is not listed
// here makes Parse refuse the serial string.
constexpr BaudKind kBaudKinds[] = {
    {9600, ConnectionAddress::KIND_SERIAL_9600},
    {19200, ConnectionAddress::KIND_SERIAL_19200},
    {38400, ConnectionAddress::KIND_SERIAL_38400},
    {115200, ConnectionAddress::KIND_SERIAL_115200},
};

bool Is(const QString& text, const char* keyword)
{
    return text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// Gives 0 for text that is not a number. Parse uses it for baud rates too, where 0 matches no
// table entry and so leads to a refusal; a port that is not a number is stored as 0.
int PortNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Leading blanks and runs of blanks yield no pieces, so the first piece is the address however the
// text is spaced.
QStringList Pieces(const QString& text)
{
    return text.split(kOptionSeparator, Qt::SkipEmptyParts);
}

// Narrower than IsEthernet(), which goes by the high four bits and so also takes KIND_MAC (30) and
// KIND_ETH_UNREACHABLE (31): 30 & 0xF0 is 16, the Ethernet family.
bool IsEthernetUdpOrTcp(const ConnectionAddress& address)
{
    return address.kind == ConnectionAddress::KIND_ETH_UDP ||
           address.kind == ConnectionAddress::KIND_ETH_TCP;
}

}  // namespace

bool ConnectionAddress::Parse(const QString& text)
{
    const QStringList pieces = Pieces(text);
    if (pieces.isEmpty()) return false;
    const QStringList parts = pieces.first().split(kPartSeparator);
    // Reset before the keyword is judged, so a reused object keeps nothing of an earlier address
    // when Parse fails. The serial branch also relies on KIND_NONE to notice an unknown rate.
    kind = KIND_NONE;
    subKind = 0;
    clientTransport = 0;
    address.clear();
    port = -1;

    const QString& word = parts.first();
    if (Is(word, "cln")) {
        if (parts.size() < kEthernetParts) return false;
        if (Is(parts[1], "tcp"))
            clientTransport = CLIENT_TCP;
        else if (Is(parts[1], "udp"))
            clientTransport = CLIENT_UDP;
        else
            return false;
        // The kind stays KIND_NONE for a client's own address, so IsValid() is false for it;
        // subKind is what marks it.
        subKind = SUB_KIND_CLIENT;
        address = parts[2];
        port = PortNumber(parts[3]);
    } else if (Is(word, "eth")) {
        if (parts.size() < kEthernetParts) return false;
        if (Is(parts[1], "tcp"))
            kind = KIND_ETH_TCP;
        else if (Is(parts[1], "udp"))
            kind = KIND_ETH_UDP;
        else if (Is(parts[1], "unreachable"))
            kind = KIND_ETH_UNREACHABLE;
        else
            return false;
        address = parts[2];
        port = PortNumber(parts[3]);
    } else if (Is(word, "ser")) {
        if (parts.size() < kSerialParts) return false;
        const int baud = PortNumber(parts[2]);
        // "ser:COM3:19200" finds 19200 and sets kind 34; without a match the kind is still
        // KIND_NONE below.
        for (const BaudKind& entry : kBaudKinds) {
            if (entry.Baud == baud) kind = entry.Kind;
        }
        if (kind == KIND_NONE) return false;
        address = parts[1];
    } else if (Is(word, "pci")) {
        if (parts.size() < kPciParts) return false;
        kind = KIND_PCI;
        address = parts[1];
    } else if (Is(word, "mac")) {
        // The address has colons of its own: "mac:00:11:22:33:44:55" splits into the keyword and
        // six bytes, seven parts. It is therefore taken whole, past the four characters of "mac:".
        if (parts.size() < kMacParts) return false;
        kind = KIND_MAC;
        // The MAC text is the first piece after "mac:"; options must not leak into it.
        address = pieces.first().mid(4);
    } else {
        return false;
    }

    // Back to the defaults before the options are read, so a flag cleared by an earlier Parse does
    // not linger when the new text lacks that option.
    silent = false;
    dataRecords = true;
    interrupts = true;
    messages = true;
    // Starts at 1 because piece 0 is the address. Options not known here, such as -commlog, are
    // passed over without failing the parse.
    for (int index = 1; index < pieces.size(); ++index) {
        const QString option = pieces[index].trimmed();
        if (option.compare(kOptionSilent, Qt::CaseInsensitive) == 0)
            silent = true;
        else if (option.compare(kOptionDataRecordsOff, Qt::CaseInsensitive) == 0)
            dataRecords = false;
        else if (option.compare(kOptionInterruptsOff, Qt::CaseInsensitive) == 0)
            interrupts = false;
        else if (option.compare(kOptionMessagesOff, Qt::CaseInsensitive) == 0)
            messages = false;
    }
    return true;
}

// Stricter than Parse: "eth:tcp:controller:23" parses but is not valid, since QHostAddress takes
// numeric addresses and no host names. The port is not looked at. MAC, unreachable and client
// addresses end in the default case.
bool ConnectionAddress::IsValid() const
{
    if (address.isEmpty()) return false;
    switch (kind) {
    case KIND_ETH_UDP:
    case KIND_ETH_TCP:
        return !QHostAddress(address).isNull();
    case KIND_SERIAL_9600:
    case KIND_SERIAL_19200:
    case KIND_SERIAL_38400:
    case KIND_SERIAL_115200:
    case KIND_PCI:
        return true;
    default:
        return false;
    }
}

int ConnectionAddress::BaudRate() const
{
    for (const BaudKind& entry : kBaudKinds) {
        if (entry.Kind == kind) return entry.Baud;
    }
    return -1;
}

bool IsSameConnection(const QString& first, const QString& second)
{
    ConnectionAddress a;
    ConnectionAddress b;
    a.Parse(first);
    b.Parse(second);
    bool sameFamily = false;
    if (IsEthernetUdpOrTcp(a))
        sameFamily = IsEthernetUdpOrTcp(b);
    else if (a.IsSerial())
        sameFamily = b.IsSerial();
    else if (a.IsPci())
        sameFamily = b.IsPci();
    return sameFamily && a.address.compare(b.address, Qt::CaseInsensitive) == 0;
}

QString BuildEthernetAddress(int kind, const QString& host, int port)
{
    const QString transport =
        kind == ConnectionAddress::KIND_ETH_TCP ? QStringLiteral("tcp") : QStringLiteral("udp");
    return QStringList{QStringLiteral("eth"), transport, host, QString::number(port)}.join(
        kPartSeparator);
}

QString BuildSerialAddress(const QString& port, int baud)
{
    return QStringList{QStringLiteral("ser"), port, QString::number(baud)}.join(kPartSeparator);
}

QString BuildPciAddress(const QString& number)
{
    return QStringLiteral("pci") + kPartSeparator + number;
}

QString AppendCommLogOption(const QString& connection, bool log)
{
    // An empty connection stays empty, so that the result is not an option without an address.
    if (connection.isEmpty()) return QString();
    const QString folder = SettingsFolder();
    if (!log || folder.contains(kQuote)) return connection;
    return connection.trimmed() + kOptionSeparator + kOptionCommLog + kOptionSeparator + kQuote +
           folder + kQuote;
}

// Drops whatever options the connection had, -commlog included, so a log option has to be appended
// after this call. An empty connection gives an empty string.
QString SetConnectionOptions(const QString& connection, bool silent, bool dataRecords,
                             bool interrupts, bool messages)
{
    const QStringList pieces = Pieces(connection);
    if (pieces.isEmpty()) return QString();
    QStringList result{pieces.first()};
    // Turning off all three kinds is written as the single "-s". Parse reads that back as silent
    // with the three flags still true, so the flags do not survive the round trip one by one.
    if (silent || (!dataRecords && !interrupts && !messages)) {
        result << kOptionSilent;
    } else {
        if (!dataRecords) result << kOptionDataRecordsOff;
        if (!interrupts) result << kOptionInterruptsOff;
        if (!messages) result << kOptionMessagesOff;
    }
    return result.join(kOptionSeparator);
}
