/*
 * Turns a page's connection data into the texts shown for it. SetState builds the status and
 * revision, and the text methods combine them with fallbacks for empty parts.
 */
#include "framework/ConnectionStatus.h"

#include "client/records/ConnectionAddress.h"

namespace {
const QString kListSeparator = QStringLiteral(", ");
const QString kDashSeparator = QStringLiteral(" - ");
}  // namespace

void ConnectionStatus::Reset()
{
    *this = ConnectionStatus();
}

void ConnectionStatus::SetState(const QString& name, const QString& connectionText, int number,
                                const QString& revisionText, bool connecting)
{
    // Tested first, so connecting wins even when a connection text is given.
    if (connecting) {
        status = ConnectingText();
        revision.clear();
        connection.clear();
        return;
    }
    if (connectionText.isEmpty()) {
        status = DisconnectedText();
        revision.clear();
        connection.clear();
        return;
    }
    connection = connectionText;
    ConnectionAddress address;
    address.Parse(connectionText);
    // For name "A", address "COM1", 9600 baud and number 2, a serial connection gives "A, COM1 -
    // 9600, 2"; others lack the " - 9600".
    status = name + kListSeparator + address.address;
    if (address.IsSerial()) status += kDashSeparator + QString::number(address.BaudRate());
    status += kListSeparator + QString::number(number);
    revision = revisionText;
}

QString ConnectionStatus::DisplayText() const
{
    return display.isEmpty() ? status : display;
}

QString ConnectionStatus::StatusLine() const
{
    // An empty revision adds no trailing comma.
    return revision.isEmpty() ? status : status + kListSeparator + revision;
}

QString ConnectionStatus::IdText() const
{
    return QString::number(window) + kDashSeparator + connection;
}
