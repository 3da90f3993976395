/*
 * Prepares an array download in two steps that the caller runs in order: ReadFile parses the file
 * into names and value lists, and Prepare checks them and then has MakeRoom adjust the
 * controller's array table. MakeRoom asks whether a recording runs, lists the existing arrays and
 * compares each one's size with the number of values to be sent, calling Dimension where an array
 * is missing or was just freed. An empty string means success throughout, so callers test the
 * returned text.
 */
#include "tools/program/common/ArrayTablePreparation.h"

#include "client/channel/CTervoClient.h"
#include "client/errors/ErrorText.h"
#include "client/transfer/ArrayList.h"
#include "client/transfer/ArrayTable.h"
#include "client/transfer/ArrayTransfer.h"

#include <QFile>

namespace {

const int kWaitMs = 500;

// A header made only of blank fields counts as no array at all.
bool NamesAnArray(const QStringList& names)
{
    for (const QString& name : names)
        if (!name.trimmed().isEmpty()) return true;
    return false;
}

}  // namespace

QString ArrayTablePreparation::ReadFile(const QString& path, QStringList& names,
                                        QList<QStringList>& values)
{
    names.clear();
    values.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to read array file ") + path + QStringLiteral(": ") +
               file.errorString();
    ArrayTable::Parse(file.readAll(), names, values);
    if (!NamesAnArray(names)) return QStringLiteral("No array data in file.");
    return QString();
}

QString ArrayTablePreparation::Prepare(CTervoClient* client, QStringList& names,
                                       QList<QStringList>& values)
{
    QStringList keptNames;
    QList<QStringList> keptValues;
    QString refusal;
    // The check fills separate lists, so a refusal leaves the caller's names and values as they
    // were; once it passes they are replaced, even if MakeRoom then fails.
    if (!ArrayTransfer::CheckArrays(names, values, keptNames, keptValues, refusal)) return refusal;
    names = keptNames;
    values = keptValues;
    return MakeRoom(client, names, values);
}

QString ArrayTablePreparation::MakeRoom(CTervoClient* client, const QStringList& names,
                                        const QList<QStringList>& values)
{
    QByteArray reply;
    TervoError code = client->SendCommand(QByteArrayLiteral("MG_RC\r"), reply,
                                          CTervoClient::MODE_NORMAL, kWaitMs);
    if (code < 0) return CommandFailure(QStringLiteral("Check recording command"), code);
    // The controller answers in its number form (" 1.0000"), which no integer reading takes.
    bool number = false;
    // " 1.0000" reads as 1.0 and means recording; a reply that is not a number counts as not
    // recording.
    const bool recording = CleanReply(reply, true, false).toDouble(&number) == 1.0 && number;

    code = client->SendCommand(QByteArrayLiteral("LA\r"), reply, CTervoClient::MODE_DELAY_CHECK,
                               kWaitMs);
    if (code < 0) return CommandFailure(QStringLiteral("List arrary command"), code);
    const QList<ArrayListEntry> listed =
        ArrayList::Parse(CleanReply(reply, true, false).toLatin1());

    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const int count = values.at(i).size();
        if (count == 0) continue;
        const ArrayListEntry* entry = ArrayList::Find(listed, name);
        // An array that is large enough is left as it is: one of size 100 takes 80 values
        // unchanged, but for 120 it is freed and dimensioned again with exactly 120.
        if (entry && entry->size >= count) continue;
        if (entry) {
            // A running recording blocks only the replacement of an existing array; a missing one
            // is still dimensioned.
            if (recording)
                return QStringLiteral("Unable to modify array table while RC is running");
            code = client->SendCommand(QStringLiteral("DA %1[]\r").arg(name).toLatin1(), reply,
                                       CTervoClient::MODE_NORMAL, kWaitMs);
            if (code < 0)
                return CommandFailure(
                    QStringLiteral("Deallocate arrary ") + name + QStringLiteral(" command"), code);
        }
        const QString failure = Dimension(client, name, count);
        if (!failure.isEmpty()) return failure;
    }
    return QString();
}

QString ArrayTablePreparation::Dimension(CTervoClient* client, const QString& name, int count)
{
    const QString what = QStringLiteral("Dimension arrary ") + name + QStringLiteral(" command");
    QByteArray reply;
    TervoError code =
        client->SendCommand(QStringLiteral("DM %1[%2]\r").arg(name).arg(count).toLatin1(), reply,
                            CTervoClient::MODE_NORMAL, kWaitMs);
    if (code < 0) return CommandFailure(what, code);
    // A negative code means the request itself failed, while a '?' in the reply means the
    // controller refused the command. In that case TC1 fetches its message, which overwrites the
    // reply and goes into the returned text.
    if (!reply.contains('?')) return QString();
    client->SendCommand(QByteArrayLiteral("TC1\r"), reply, CTervoClient::MODE_NORMAL, kWaitMs);
    return what + QStringLiteral(" failed with message: ") + CleanReply(reply, true, false);
}

// Joins the step, the error's text and its number in parentheses, so that failed requests in
// MakeRoom and Dimension read alike.
QString ArrayTablePreparation::CommandFailure(const QString& what, int code)
{
    return what + QStringLiteral(" failed with error ") + ErrorText(static_cast<TervoError>(code)) +
           QStringLiteral(" (") + QString::number(code) + QStringLiteral(")");
}
