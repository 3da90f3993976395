/*
 * Builds display texts from result codes and controller replies. ErrorText looks a code up in a
 * fixed table, CleanReply reduces raw reply bytes to one trimmed string, and ErrorWithReply joins
 * the two. Nothing is kept between calls, and the caller's reply bytes stay unchanged.
 */
#include "client/errors/ErrorText.h"

#include <iterator>

namespace {

// Each code appears once in the table, so the order of the rows does not affect a lookup.
struct CodeText {
    TervoError Code;
    const char* Text;
};

// Spellings are the ones users know from earlier versions; keep them.
constexpr CodeText kErrorTexts[] = {
    {0, "Operation successful"},
    {-10, "Operation not supported"},
    {-11, "Network subsystem failed"},
    {-12, "Requested resource already created"},
    {-13, "Requested resource is being used"},
    {-14, "Resource is closed or not initialized"},
    {-97, "Failed to allocate system resources during startup"},
    {-98, "Failed to allocate memory from system"},
    {-99, "General failure due to unknown reason"},
    {-100, "Invalid information provided"},
    {-101, "Not enough buffer space available"},
    {-102, "Information forcefully discarded"},
    {-200, "Unable to locate device"},
    {-201, "Timed out"},
    {-202, "Invalid data source"},
    {-203, "Data not available"},
    {-205, "Read/Write cancelled by user or system"},
    {-206, "Waiting for read/write to complete"},
    {-207, "Incorrect read/write data length"},
    {-208, "Unable to identify reply termination"},
    {-300, "OS bus error."},
    {-301, "OS bus read/write error."},
    {-302, "Failed to configure OS bus."},
    {-400, "General OS failure due to unknow reason."},
    {-500, "Server resource locked by another user."},
    {-501, "Server resource busy."},
    {-502, "Server did not respond"},
    {-503, "Server resources locked for dedicated use"},
    {-504, "Updating firmware"},
    {-505, "Resources is queued for deletion"},
    {-506, "Server closed or resetted"},
    {-507, "Device is resetting"},
    {-508, "Server is resetting"},
    {-590, "Communication error between server and client"},
    {-591, "Invalid transmission version"},
    {-595, "More reply available"},
    {-596, "Server timed out"},
    {-599, "Unexpected server error"},
    {-620, "Failed to compress program"},
};

constexpr char kPromptColon = ':';
constexpr char kPromptGreater = '>';

}  // namespace

QString ErrorText(TervoError code)
{
    for (const CodeText& entry : kErrorTexts) {
        if (entry.Code == code) return QString::fromLatin1(entry.Text);
    }
    return QString();
}

// For "ok\r\n:" with stripColon, the line end becomes "\n", the colon is removed and the second
// trim takes the "\n" that was in front of it, leaving "ok".
QString CleanReply(const QByteArray& reply, bool stripColon, bool stripPrompt)
{
    QByteArray bytes = reply;
    bytes.replace("\r\n", "\n");
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    QString text = QString::fromLatin1(bytes).trimmed();
    // At most one character goes: "a>:" with both flags set loses the colon and keeps the '>'.
    if (stripColon && text.endsWith(QLatin1Char(kPromptColon)))
        text.chop(1);
    else if (stripPrompt && text.endsWith(QLatin1Char(kPromptGreater)))
        text.chop(1);
    return text.trimmed();
}

// A code without a text still shows its number. Code -201 with the reply "?\r\n:" gives "Timed out
// (-201) with reply: ?", while a reply of only ":" or white space adds no suffix.
QString ErrorWithReply(TervoError code, const QByteArray& reply)
{
    const QString cleaned = CleanReply(reply, true, false);
    QString text =
        ErrorText(code) + QStringLiteral(" (") + QString::number(code) + QLatin1Char(')');
    if (!cleaned.isEmpty()) text += QStringLiteral(" with reply: ") + cleaned;
    return text;
}
