/*
 * Turns a backup file into a BackupContents in memory, or into an error text when the file can't
 * be used. Read checks the path step by step, opens it as INI settings and hands it to
 * ReadSettings, which fills m_contents group by group. The helpers share one QSettings object
 * whose current group is state, so every group or array they begin is ended before the next
 * sibling is read. Values are only trimmed or converted, not judged.
 */
#include "tools/config/backup/BackupFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

const QString kConfigurationGroup = QStringLiteral("Configuration");
const QString kDataGroup = QStringLiteral("Data");
const QString kCommandKey = QStringLiteral("Cmd");
const QString kNameKey = QStringLiteral("Name");
const QString kValueKey = QStringLiteral("Value");
const QString kSizeKey = QStringLiteral("Size");

}  // namespace

// On false, m_error holds the reason and m_contents stays empty, since filling starts only after
// the last check. A file of exactly kMaxFileBytes still passes.
bool BackupFileReader::Read(const QString& path)
{
    m_contents = BackupContents();
    m_error.clear();
    const QFileInfo info(path);
    // Reading a pipe or a device would block or never end; a file larger than any backup is
    // damaged or not a backup at all.
    if (!info.exists()) {
        m_error = path + QStringLiteral(" does not exist");
        return false;
    }
    if (!info.isFile()) {
        m_error = path + QStringLiteral(" is not a regular file");
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        m_error = path + QStringLiteral(" is larger than a backup can be (%1 MB at most)")
                             .arg(kMaxFileBytes / (1024 * 1024));
        return false;
    }
    // The settings class reads an unreadable file as an empty one: say why instead.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        m_error = path + QStringLiteral(" cannot be read: ") + probe.errorString();
        return false;
    }
    probe.close();
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        m_error = path + QStringLiteral(" is damaged: it is not in the backup format");
        return false;
    }
    ReadSettings(file);
    return true;
}

void BackupFileReader::ReadSettings(QSettings& file)
{
    // The lists below are appended to, so a second call without this reset would add to the
    // earlier result.
    m_contents = BackupContents();
    m_contents.device = file.value(QStringLiteral("SystemInfo/Device")).toString();
    ReadConfiguration(file);
    ReadData(file);
    m_contents.program = file.value(QStringLiteral("Program/Program")).toString();
}

// Gives the 1-based entry numbers that really exist in the array, in ascending order. With a
// stated size of 3 and groups "1", "3", "03" and "4", the result is 1, 3. Looping over groups
// instead of up to the stated size keeps a huge size from costing time. The name is resolved in
// the current group, so callers ask before beginning the array themselves.
QList<int> BackupFileReader::PresentEntries(QSettings& file, const QString& name)
{
    const int stated = file.beginReadArray(name);
    QList<int> present;
    for (const QString& group : file.childGroups()) {
        bool number = false;
        const int entry = group.toInt(&number);
        // Only the numbers the settings class itself writes ("1", not "01" or "+1").
        if (number && entry >= 1 && entry <= stated && QString::number(entry) == group)
            present << entry;
    }
    file.endArray();
    // Group names come as text, where "10" sorts before "2"; numeric order keeps commands in their
    // stored sequence.
    std::sort(present.begin(), present.end());
    return present;
}

void BackupFileReader::ReadConfiguration(QSettings& file)
{
    file.beginGroup(kConfigurationGroup);
    // An empty key names no item (and the settings class refuses to look it up).
    for (const QString& key : file.childKeys()) {
        if (!key.isEmpty()) m_contents.texts.insert(key, file.value(key).toString());
    }
    for (const QString& key : file.childGroups()) {
        if (key.isEmpty()) continue;
        QStringList commands;
        const QList<int> entries = PresentEntries(file, key);
        file.beginReadArray(key);
        for (const int entry : entries) {
            // setArrayIndex counts from 0 while the stored groups count from 1: entry 3 needs
            // index 2.
            file.setArrayIndex(entry - 1);
            commands << file.value(kCommandKey).toString();
        }
        file.endArray();
        // A group without a usable entry is still recorded, with an empty list.
        m_contents.commandLists.insert(key, commands);
    }
    file.endGroup();
}

void BackupFileReader::ReadData(QSettings& file)
{
    file.beginGroup(kDataGroup);
    const QString variables = QStringLiteral("Variable");
    const QList<int> variableEntries = PresentEntries(file, variables);
    file.beginReadArray(variables);
    for (const int entry : variableEntries) {
        file.setArrayIndex(entry - 1);
        // Entries with empty or repeated names are kept, in file order.
        m_contents.variables << qMakePair(file.value(kNameKey).toString().trimmed(),
                                          file.value(kValueKey).toString().trimmed());
    }
    file.endArray();

    const QString arrays = QStringLiteral("Array");
    const QList<int> arrayEntries = PresentEntries(file, arrays);
    file.beginReadArray(arrays);
    for (const int entry : arrayEntries) {
        file.setArrayIndex(entry - 1);
        BackupArray array;
        array.name = file.value(kNameKey).toString().trimmed().remove(QLatin1Char('"'));
        // Text that is not a whole decimal number also gives 0; the size is not compared with the
        // number of values.
        array.size = file.value(kSizeKey, QStringLiteral("0")).toString().toInt();
        array.values = file.value(kValueKey).toStringList();
        m_contents.arrays << array;
    }
    file.endArray();
    file.endGroup();
}
