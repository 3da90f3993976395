/*
 * Puts the end of a transfer job or of a command into words for the user. A '?' in the
 * controller's reply counts as a refusal and outweighs the error code, apart from the failed
 * program check, which the Editor's reports test first. After a refused job the controller is
 * queried again for its error text and, for the Terminal and for program downloads, for the
 * refused line. No state is kept between calls.
 */
#include "tools/program/common/TransferReport.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"

#include <cmath>

namespace {

const int kWaitMs = 500;
const QByteArray kErrorQuery("TC1\r");
const QByteArray kLineQuery("MG_ED\r");
const QByteArray kExecute("XQ\r");

QString CleanedOfPrompt(const QByteArray& reply)
{
    return CleanReply(reply, true, false);
}

QString RetryText()
{
    return QStringLiteral("Controller failed to process request.  Please try again.");
}

}  // namespace

bool TransferReport::ControllerRefused(const QString& result)
{
    return result.contains(QLatin1Char('?'));
}

QString TransferReport::Cleaned(const QString& text)
{
    return CleanReply(text.toLatin1(), false, false);
}

int TransferReport::RefusedLine(CTervoClient* client)
{
    QByteArray reply;
    if (client->SendCommand(kLineQuery, reply, CTervoClient::MODE_NORMAL, kWaitMs) < 0) return -1;
    bool number = false;
    const double line = CleanedOfPrompt(reply).toDouble(&number);
    if (!number || !std::isfinite(line)) return -1;
    return static_cast<int>(std::trunc(line));
}

QString TransferReport::TerminalJobEnd(CTervoClient* client, TervoError code, const QString& result)
{
    if (!ControllerRefused(result))
        return code < 0 ? ErrorWithReply(code, result.toLatin1()) : QString();
    const int line = RefusedLine(client);
    QByteArray reply;
    // The return code is left aside: the message is built with whatever the reply holds, even if
    // that is nothing.
    client->SendCommand(kErrorQuery, reply, CTervoClient::MODE_NORMAL, kWaitMs);
    const QString errorText = CleanedOfPrompt(reply);
    QString message = QStringLiteral("Process failed with reply: ") + Cleaned(result);
    message += line >= 0 ? QStringLiteral("\nLine ") + QString::number(line) + QStringLiteral(": ")
                         : QStringLiteral("\n");
    return message + errorText;
}

TransferReport::Lines TransferReport::EditorProgramDownloadEnd(CTervoClient* client,
                                                               TervoError code,
                                                               const QString& result)
{
    Lines lines;
    // Tested first, because -620 is below 0 as well and would end in the next branch.
    if (code == kCheckFailed) {
        lines.shown << QStringLiteral("Program checking failed.");
    } else if (code < 0 && !ControllerRefused(result)) {
        // A result that is not empty is shown as it came; the text of the error code stands in for
        // an empty one.
        lines.shown << (result.isEmpty() ? QStringLiteral("Process failed due to ") +
                                               ErrorWithReply(code, QByteArray())
                                         : result);
    } else if (ControllerRefused(result)) {
        lines.shown << QStringLiteral("? received:") + Cleaned(result);
        QByteArray reply;
        // If this query fails, the report ends with two entries and the refused line is not asked
        // for.
        if (client->SendCommand(kErrorQuery, reply, CTervoClient::MODE_DELAY_CHECK, kWaitMs) < 0) {
            lines.shown << QStringLiteral("Failed to get error code due to ") +
                               CleanReply(reply, false, false);
            return lines;
        }
        const QString errorText = CleanedOfPrompt(reply);
        const int line = RefusedLine(client);
        lines.shown << (line < 0 ? errorText
                                 : QStringLiteral("Line ") + QString::number(line) +
                                       QStringLiteral(": ") + errorText);
    } else {
        lines.done = true;
    }
    return lines;
}

TransferReport::Lines TransferReport::EditorArrayJobEnd(CTervoClient* client, TervoError code,
                                                        const QString& result)
{
    Lines lines;
    if (code == kCheckFailed) {
        lines.shown << QStringLiteral("Download checking failed.");
    } else if (code < 0 && !ControllerRefused(result)) {
        lines.shown << QStringLiteral("Download failed due to ") +
                           ErrorWithReply(code, result.toLatin1());
    } else if (!ControllerRefused(result)) {
        lines.done = true;
    } else {
        // The refused line is not asked for here, so just the error text follows.
        lines.shown << QStringLiteral("Process failed with reply:") + Cleaned(result);
        QByteArray reply;
        if (client->SendCommand(kErrorQuery, reply, CTervoClient::MODE_DELAY_CHECK, kWaitMs) < 0)
            lines.shown << QStringLiteral("Failed to get error code due to ") +
                               CleanReply(reply, false, false);
        else
            lines.shown << CleanedOfPrompt(reply);
    }
    return lines;
}

QString TransferReport::EditorRunCommand(CTervoClient* client, const QByteArray& command)
{
    QByteArray reply;
    const TervoError code = client->SendCommand(command, reply, CTervoClient::MODE_NORMAL, kWaitMs);
    if (code < 0) return QStringLiteral("Command failed due to ") + ErrorWithReply(code, reply);
    // Sending went well, but the reply can still carry a refusal.
    if (!CleanReply(reply, false, false).contains(QLatin1Char('?'))) return QString();
    // The whole command is compared, with its "\r". Commands other than Execute get the general
    // message without a further query.
    if (command != kExecute) return RetryText();
    QByteArray errorReply;
    client->SendCommand(kErrorQuery, errorReply, CTervoClient::MODE_NORMAL, kWaitMs);
    // An empty error reply falls back to the general message.
    return errorReply.isEmpty() ? RetryText() : CleanedOfPrompt(errorReply);
}
