/*
 * Decides whether a command worked and turns the controller's text into numbers. The check looks
 * at the channel's result first and at the reply's content second, and reports either failure in a
 * modal box. The single-number readers clean the reply before parsing, while the array reader
 * splits the raw text itself. Since 0 also stands for unreadable text, a caller that must tell the
 * two apart has to check the command first.
 */
#include "tools/tuner/run/TunerReplies.h"

#include <QtCore/QLocale>
#include <QtWidgets/QMessageBox>

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"

namespace {

const char kFailedPrefix[] = "Failed to issue ";

void ShowFailure(QWidget* parent, const QString& command, const QString& why)
{
    // Commands carry their closing CR; trimming it keeps the message on one line.
    QMessageBox::critical(parent, QString(),
                          QLatin1String(kFailedPrefix) + command.trimmed() + QLatin1String(": ") +
                              why,
                          QMessageBox::Ok);
}

// The reply without its prompt, cut before its first '.', trimmed.
QString IntegerPart(const QByteArray& reply)
{
    // Cutting at the '.' drops the fraction without rounding: "64.9000" gives "64".
    QString text = CleanReply(reply, true, false);
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) text.truncate(dot);
    return text.trimmed();
}

}  // namespace

bool CheckCommandReply(QWidget* parent, CTervoClient* client, TervoError result,
                       const QString& command, const QByteArray& reply)
{
    // Returns before the '?' test, so a command that failed in the channel does not cause a second
    // one to be sent.
    if (result < 0) {
        ShowFailure(parent, command, ErrorWithReply(result, reply));
        return false;
    }
    if (reply.contains('?')) {
        QByteArray errorReply;
        if (client)
            client->SendCommand(QByteArrayLiteral("TC1\r"), errorReply, CTervoClient::MODE_NORMAL,
                                CTervoClient::kServerWaitMs);
        ShowFailure(parent, command, CleanReply(errorReply, true, false));
        return false;
    }
    return true;
}

double ReplyToDouble(const QByteArray& reply)
{
    // The C form first: a desktop whose locale groups thousands with '.' would read the
    // controller's "1.500" as 1500.
    const QString text = CleanReply(reply, true, false);
    bool ok = false;
    const double inC = QLocale::c().toDouble(text, &ok);
    if (ok) return inC;
    const double inLocale = QLocale().toDouble(text, &ok);
    return ok ? inLocale : 0.0;
}

quint32 ReplyToUInt(const QByteArray& reply)
{
    bool ok = false;
    // A minus sign or a value above 4294967295 fails to parse and so gives 0.
    const quint32 value = IntegerPart(reply).toUInt(&ok, 10);
    return ok ? value : 0;
}

qint32 ReplyToInt(const QByteArray& reply)
{
    bool ok = false;
    const qint32 value = IntegerPart(reply).toInt(&ok, 10);
    return ok ? value : 0;
}

QList<qint32> ParseArrayReply(const QByteArray& reply)
{
    const int nul = reply.indexOf('\0');
    const QString text = QString::fromLatin1(nul >= 0 ? reply.left(nul) : reply);
    const QStringList parts = text.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    QList<qint32> values;
    // The last part is the controller's prompt (or what follows the last CR).
    for (int i = 0; i + 1 < parts.size(); ++i) {
        QString part = parts.at(i);
        const int dot = part.indexOf(QLatin1Char('.'));
        if (dot >= 0) part.truncate(dot);
        bool ok = false;
        const qint32 value = part.trimmed().toInt(&ok, 10);
        // An unreadable part is stored as 0, not skipped, so the values after it keep their index.
        // "1.0000", CR, "2.5000", CR, ":" gives 1 and 2.
        values.append(ok ? value : 0);
    }
    return values;
}
