/*
 * Works out what a restore would send from a backup's contents, without sending anything itself.
 * AddParameters and AddVariablesAndArrays append steps in sending order, while accepted arrays are
 * gathered in a list of their own. Stored texts are checked against the forms the tool writes
 * before they become send steps; those that fail are recorded as refusals. Items that may not be
 * written, or have no data, mostly become notes.
 */
#include "tools/config/backup/RestorePlan.h"

#include "tools/config/backup/RestoreCommandCheck.h"
#include "tools/config/table/ConfigTableLayout.h"

#include "client/transfer/ArrayTable.h"

namespace {

constexpr int kRemoteIoModelId = 0x41;
const QLatin1String kMotorOffKey("MO");
const QLatin1String kDeadbandKey("DB");
const QLatin1String kFeedbackKey("AF");
const QLatin1String kAddressKey("IA");
const QLatin1String kDhcpKey("DH");
const QLatin1String kAnalogRangePrefix("AQ");

bool IsNumberFormatKey(const QString& key)
{
    return key == QLatin1String("VF") || key == QLatin1String("PF") || key == QLatin1String("LZ");
}

// A stored "DH" text that turns DHCP on, in whatever number format it was written ("DH 1",
// "DH 1.0000"): the address would fight it.
bool TurnsDhcpOn(const QString& value)
{
    // Trimming removes the carriage return that ends a stored command. The number flag is tested
    // last because the call before it sets it.
    const QString dhcp = value.trimmed();
    bool number = false;
    return dhcp.size() > 2 && ControllerNumber(dhcp.mid(2), &number) == 1.0 && number;
}

}  // namespace

RestorePlan::RestorePlan(const BackupContents& contents, const RestoreTarget& target)
    : m_contents(contents), m_target(target)
{}

bool RestorePlan::Allowed(const ConfigItem& item) const
{
    // Without a writable callback no item is allowed.
    return item.allowBackup && m_target.writable && m_target.writable(item);
}

int RestorePlan::FindRow(const QString& key, int before) const
{
    // Unlike the snapshot's lookup, a negative limit finds nothing here; row 0 as the limit also
    // searches nothing.
    const int end = qMin(before, m_target.rowItems.size());
    for (int row = 0; row < end; ++row) {
        if (m_target.rowItems.at(row).key == key) return row;
    }
    return -1;
}

void RestorePlan::AddNote(const ConfigItem& item, const char* what)
{
    m_steps << RestoreStep{RestoreStep::Note, item.text + QLatin1String(what), QString(),
                           QString()};
}

void RestorePlan::AddSend(const QString& title, const QString& command, const QString& subject)
{
    m_steps << RestoreStep{RestoreStep::Send, title, command, subject};
}

void RestorePlan::Refuse(const QString& title, const QString& command, const QString& reason)
{
    // Refusals past the limit are still counted, so the count can exceed the length of the list.
    // With a limit of 3, the counts 0, 1 and 2 are listed and the fourth refusal is only counted.
    if (m_refusalCount++ < kMaxListedRefusals) m_refusals << RestoreRefusal{title, command, reason};
}

void RestorePlan::AddParameters()
{
    AddNumberFormats();
    const QList<ConfigItem>& rows = m_target.rowItems;
    for (const ConfigItem& item : rows) {
        if (item.IsItem() && IsRowCommandKey(item.key) && item.key != kMotorOffKey)
            AddRowCommands(item);
    }

    QList<int> deferred;
    // Set through AddSingle once a stored DHCP text turns DHCP on, and kept for the rest of the
    // walk. It works only if the DHCP row is handled before the address is decided.
    bool addressBlocked = false;
    const bool remoteIo = m_target.model.flag == kRemoteIoModelId;
    for (int row = 0; row < rows.size(); ++row) {
        const ConfigItem& item = rows.at(row);
        if (!item.IsItem() || IsRowCommandKey(item.key)) continue;
        // A locked channel is passed over without a note, as it follows its partner.
        if (m_target.channelLock && item.readOnly && item.key.startsWith(kAnalogRangePrefix))
            continue;
        // Only rows that have something to send need to wait. The others go straight to AddSingle,
        // which notes the reason at their place in the table.
        if (Allowed(item) && !m_contents.Text(item.key).isEmpty()) {
            // The dead band after the feedback it depends on, the address after DHCP.
            if (remoteIo && item.key == kDeadbandKey && FindRow(kFeedbackKey, row) < 0) {
                deferred << row;
                continue;
            }
            if (item.key == kAddressKey) {
                // With the address in row 5 and DHCP in row 8, the address waits; "DH 1" in row 8
                // then sets the flag, and the loop over the deferred rows drops the address.
                if (FindRow(kDhcpKey, row) < 0) {
                    deferred << row;
                    continue;
                }
                if (addressBlocked) continue;
            }
        }
        AddSingle(item, addressBlocked);
    }
    for (const int row : deferred) {
        const ConfigItem& item = rows.at(row);
        if (item.key == kAddressKey && addressBlocked) continue;
        AddSingle(item, addressBlocked);
    }
    // The motor-off row comes after the deferred rows too, because its commands can include
    // servo-here, which turns motors on again.
    for (const ConfigItem& item : rows) {
        if (item.IsItem() && item.key == kMotorOffKey) AddRowCommands(item);
    }
}

void RestorePlan::AddNumberFormats()
{
    for (const ConfigItem& item : m_target.specialItems) {
        if (!IsNumberFormatKey(item.key)) continue;
        const QString value = m_contents.Text(item.key);
        if (!Allowed(item))
            AddNote(item, " does not allow restore");
        else if (value.isEmpty())
            m_steps << RestoreStep{RestoreStep::NoValue, item.text, QString(), QString()};
        else
            AddItemText(item, value);
    }
}

void RestorePlan::AddRowCommands(const ConfigItem& item)
{
    // An item without a stored list is passed over silently, whereas a single item without a text
    // gets a note.
    if (!m_contents.commandLists.contains(item.key)) return;
    const QStringList commands = m_contents.commandLists.value(item.key);
    // More entries than the tool ever writes for the row: not a backup of this model.
    if (commands.size() > MaxRowRestoreCommands(item, m_target.model.maxAxis)) {
        // The entry shown is the first one too many: with a limit of 4 it is entry 4 counted from
        // 0, the fifth. The whole list is refused before any of it is added.
        Refuse(item.text, commands.value(MaxRowRestoreCommands(item, m_target.model.maxAxis)),
               QStringLiteral("More entries than this item writes on a ") + m_target.model.name);
        return;
    }
    // Entries are judged one by one, so a refused command does not hold back the others of its
    // row. A row that is not allowed gets one note per entry.
    const bool allowed = Allowed(item);
    for (const QString& command : commands) {
        if (!allowed)
            AddNote(item, " does not allow restore");
        else if (command.isEmpty())
            AddNote(item, " has no restore data");
        else if (!IsRowRestoreCommand(item, command, m_target.model.maxAxis))
            Refuse(item.text, command, QLatin1String(kNotARestoreCommand));
        else
            AddSend(item.text, command, item.text);
    }
}

void RestorePlan::AddSingle(const ConfigItem& item, bool& addressBlocked)
{
    const QString value = m_contents.Text(item.key);
    if (!Allowed(item)) {
        AddNote(item, " does not allow restore");
        return;
    }
    if (value.isEmpty()) {
        AddNote(item, " has no restore data");
        return;
    }
    // The flag follows the stored text before its form is checked, so a DHCP text that is then
    // refused still holds the address back.
    if (item.key == kDhcpKey && TurnsDhcpOn(value)) addressBlocked = true;
    AddItemText(item, value);
}

void RestorePlan::AddItemText(const ConfigItem& item, const QString& text)
{
    // The text may hold one command per column. It is sent as one step or refused as a whole, so
    // one bad command stops the rest of the item.
    if (IsItemRestoreText(item, text, ConfigColumnCount(item, m_target.model)))
        AddSend(item.text, text, item.text);
    else
        Refuse(item.text, text, QLatin1String(kNotARestoreCommand));
}

void RestorePlan::AddVariablesAndArrays()
{
    for (const auto& variable : m_contents.variables) {
        const QString& name = variable.first;
        const QString& value = variable.second;
        // This also skips the entries a backup makes from list lines without a name or a value.
        if (name.isEmpty() || value.isEmpty()) continue;
        const QString title = QStringLiteral("Set Variable ") + name;
        const QString command = name + QStringLiteral("= ") + value;
        // "SPEED" with "100" is sent as "SPEED= 100" plus a carriage return; a refusal shows the
        // same text without the return.
        if (IsRestoreName(name) && IsRestoreVariableValue(value))
            AddSend(title, command + QLatin1Char('\r'), QStringLiteral("variable ") + name);
        else
            Refuse(title, command, QLatin1String(kNotARestoreCommand));
    }
    // Added even when no variable was, so it closes the variable steps in either case.
    m_steps << RestoreStep{RestoreStep::Settle, QString(), QStringLiteral("\r\r"), QString()};
    for (const BackupArray& array : m_contents.arrays)
        AddArray(array);
}

void RestorePlan::AddArray(const BackupArray& array)
{
    // A size of 0 is what ParseArrayList gives for a line without a usable size; such an array is
    // left out without a refusal.
    if (array.name.isEmpty() || array.size < 1) return;
    const QString allocate = QStringLiteral("DM ") + array.name + QLatin1Char('[') +
                             QString::number(array.size) + QStringLiteral("]\r");
    // A size of 70000 is refused here, as the limit is 65535. The allocation text built above
    // serves only to show what was refused.
    if (!IsRestoreName(array.name) || !IsRestoreArraySize(array.size)) {
        Refuse(QStringLiteral("Allocate arrary ") + array.name, allocate,
               QLatin1String(kNotARestoreCommand));
        return;
    }
    // The values are checked as the download checks them, before the array is freed.
    const QString title = QStringLiteral("Download array ") + array.name;
    // Fewer values than the size are accepted; only a surplus is refused.
    if (array.values.size() > array.size) {
        Refuse(title, QString(),
               QStringLiteral("It holds %1 values, more than its size %2")
                   .arg(array.values.size())
                   .arg(array.size));
        return;
    }
    // One bad value refuses the whole array. The index in the message counts from 0, so a bad
    // third value is reported as value 2.
    for (int index = 0; index < array.values.size(); ++index) {
        const QString value = array.values.at(index).trimmed();
        if (!ArrayTable::IsArrayValue(value)) {
            Refuse(title, QString(),
                   QStringLiteral("Value %1 is not a number: %2").arg(index).arg(value));
            return;
        }
    }
    // The array is kept as it was read: the trimming above applied only to the copies that were
    // checked.
    m_arrays << array;
}
