/*
 * Turns a configuration snapshot and the controller's variable list into groups of a settings
 * file, and parses the array list and the file name. The methods share no state: a writer opens
 * its own group and closes it again, so the file must be handed over at its root group. The
 * command texts come ready-made from the snapshot; here it is only decided which of them get a
 * key.
 */
#include "tools/config/backup/ConfigBackupWriter.h"

#include "tools/config/table/ConfigTableLayout.h"

#include <QSettings>

namespace {

const QLatin1String kMotorOffKey("MO");
const QLatin1String kCommandKey("Cmd");
const QLatin1String kBackupSuffix(".bak");

// Settings arrays count from 1 in the file, so index 0 becomes entry 1: two commands give key/size
// = 2, key/1/Cmd and key/2/Cmd. An empty list still writes the size, 0.
void WriteCommandArray(QSettings& file, const QString& key, const QStringList& commands)
{
    file.beginWriteArray(key, commands.size());
    for (int index = 0; index < commands.size(); ++index) {
        file.setArrayIndex(index);
        file.setValue(kCommandKey, commands.at(index));
    }
    file.endArray();
}

}  // namespace

void ConfigBackupWriter::WriteConfiguration(QSettings& file, const ConfigSnapshot& snapshot)
{
    file.beginGroup(QStringLiteral("SystemInfo"));
    file.setValue(QStringLiteral("Firmware"), snapshot.firmware);
    file.setValue(QStringLiteral("Serial"), snapshot.serial);
    file.setValue(QStringLiteral("Device"), snapshot.model.name);
    file.setValue(QStringLiteral("Axis"), QString::number(snapshot.model.maxAxis));
    file.endGroup();

    file.beginGroup(QStringLiteral("Configuration"));
    file.setValue(QStringLiteral("EO"), snapshot.echo);
    // The list may also hold the echo item. SpecialCommand gives null for it, so it gets no key
    // here; its state is already stored under "EO".
    for (const ConfigItem& item : snapshot.specialItems) {
        const QString command = snapshot.SpecialCommand(item);
        if (!command.isNull()) file.setValue(item.key, command);
    }
    const int rows = snapshot.rows.size();
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        if (ConfigSnapshot::IsBackedUp(item) && IsRowCommandKey(item.key) &&
            item.key != kMotorOffKey)
            WriteCommandArray(file, item.key, snapshot.RowCommands(row));
    }
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        if (!ConfigSnapshot::IsBackedUp(item) || IsRowCommandKey(item.key)) continue;
        // Null means the cell does not exist and the key is left out. An empty text is still
        // written, as a key with nothing in it.
        const QString text = snapshot.SingleText(row);
        if (!text.isNull()) file.setValue(item.key, text);
    }
    for (int row = 0; row < rows; ++row) {
        const ConfigItem& item = snapshot.rows.at(row).item;
        if (ConfigSnapshot::IsBackedUp(item) && item.key == kMotorOffKey)
            WriteCommandArray(file, item.key, snapshot.RowCommands(row));
    }
    file.endGroup();
}

void ConfigBackupWriter::WriteVariables(QSettings& file, const QString& list)
{
    // Splitting an empty text with KeepEmptyParts yields one empty line, which would be stored as
    // a nameless variable; hence the test first.
    const QStringList lines =
        list.isEmpty() ? QStringList() : list.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    file.beginGroup(QStringLiteral("Data"));
    file.beginWriteArray(QStringLiteral("Variable"), lines.size());
    for (int index = 0; index < lines.size(); ++index) {
        // "SPEED= 100" gives the name "SPEED" and the value "100". A line without '=' gets an
        // empty value, which a restore passes over.
        const QStringList pieces = lines.at(index).split(QLatin1Char('='), Qt::KeepEmptyParts);
        file.setArrayIndex(index);
        file.setValue(QStringLiteral("Name"), pieces.value(0).trimmed());
        file.setValue(QStringLiteral("Value"), pieces.value(1).trimmed());
    }
    file.endArray();
    file.endGroup();
}

QList<QPair<QString, int>> ConfigBackupWriter::ParseArrayList(const QString& list)
{
    QList<QPair<QString, int>> arrays;
    if (list.isEmpty()) return arrays;
    for (const QString& line : list.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        // For "POS[100]" the brackets are at 3 and 7, so mid(4, 3) reads 100. Without a proper
        // pair of brackets, or with no number between them, the size is 0, which RestorePlan does
        // not allocate.
        const int open = line.indexOf(QLatin1Char('['));
        const int close = line.indexOf(QLatin1Char(']'));
        const QString name = (open < 0 ? line : line.left(open)).trimmed();
        const int size =
            open >= 0 && close > open ? line.mid(open + 1, close - open - 1).trimmed().toInt() : 0;
        arrays.append(qMakePair(name, size));
    }
    return arrays;
}

QString ConfigBackupWriter::WithBackupSuffix(const QString& path)
{
    return path.endsWith(kBackupSuffix, Qt::CaseInsensitive) ? path : path + kBackupSuffix;
}
