/*
 * Makes set commands out of the cell and edit texts held in a snapshot, and looks up rows by key.
 * The callers rely on null and empty being different: null means there is nothing to write, empty
 * means a key without content. Nothing here changes the snapshot, and row numbers passed in must
 * be valid indexes of rows.
 */
#include "tools/config/backup/ConfigSnapshot.h"

#include "tools/config/table/ConfigTableLayout.h"

namespace {

bool IsNumberFormatKey(const QString& key)
{
    return key == QLatin1String("VF") || key == QLatin1String("PF") || key == QLatin1String("LZ");
}

}  // namespace

bool ConfigSnapshot::IsBackedUp(const ConfigItem& item)
{
    return item.IsItem() && item.allowBackup;
}

QStringList ConfigSnapshot::RowCommands(int row) const
{
    const ConfigSnapshotRow& values = rows.at(row);
    return BuildRowCommands(values.item, values.cells.mid(0, model.maxAxis));
}

QString ConfigSnapshot::SingleText(int row) const
{
    const ConfigSnapshotRow& values = rows.at(row);
    const ConfigItem& item = values.item;
    const int columns = ConfigColumnCount(item, model);
    if (!item.IsAxisLike() || columns == 1) {
        if (values.cells.isEmpty() || values.cells.at(0).isNull()) return QString();
        return item.SetCommand(0, values.cells.at(0));
    }
    QStringList texts;
    // Gaps become empty texts so that a value keeps its column: "1", null, "3" turns into "1", "",
    // "3".
    for (int column = 0; column < columns; ++column)
        texts << (column < values.cells.size() && !values.cells.at(column).isNull()
                      ? values.cells.at(column)
                      : QLatin1String(""));
    // A text that is empty, not null: the key is written, with nothing in it.
    const QString text = item.AxisBackupText(texts);
    return text.isNull() ? QLatin1String("") : text;
}

QString ConfigSnapshot::SpecialCommand(const ConfigItem& item) const
{
    if (!IsNumberFormatKey(item.key)) return QString();
    const QString command = item.SetCommand(0, specialTexts.value(item.key));
    // A null command is turned into an empty one, which leaves null to mean that the key is no
    // number format.
    return command.isNull() ? QLatin1String("") : command;
}

int ConfigSnapshot::FindRow(const QString& key, int before) const
{
    // A negative limit searches the whole table, 0 searches nothing, and a limit past the end is
    // cut to the row count.
    const int end = before < 0 ? rows.size() : qMin(before, rows.size());
    for (int row = 0; row < end; ++row) {
        if (rows.at(row).item.key == key) return row;
    }
    return -1;
}

double ConfigSnapshot::FirstCellNumber(const QString& key, bool* found) const
{
    const int row = FindRow(key);
    bool ok = false;
    double number = 0.0;
    if (row >= 0 && !rows.at(row).cells.isEmpty() && !rows.at(row).cells.at(0).isNull())
        number = ControllerNumber(rows.at(row).cells.at(0), &ok);
    if (found) *found = ok;
    return number;
}
