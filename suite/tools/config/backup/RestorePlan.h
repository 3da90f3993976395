#pragma once
// What a restore will do with a backup, worked out from the whole file before anything is sent:
// the lines it writes and the commands it sends, in the restore's order, the arrays it makes
// anew, and every entry that it cannot send. A backup with any such entry is not restored at
// all, so that a damaged or crafted file never leaves a controller half restored (stopped, its
// arrays freed, some of its settings changed).

#include "tools/config/backup/BackupContents.h"
#include "tools/config/items/ConfigItem.h"

#include "data/catalogue/ControllerInfo.h"

#include <QList>
#include <QString>

#include <functional>

struct RestoreStep {
    enum Kind {
        Note,     // a line for the output pane
        NoValue,  // a failure line: a number format the backup holds no value for
        Send,     // a command, reported under `title` when it does not succeed
        Settle,   // the two carriage returns after the variables; nothing is examined
    };
    Kind kind = Note;
    QString title;    // the line of a note; the title of a failure line or of a command
    QString command;  // what is sent
    QString subject;  // what is not restored when the command fails ("Proportional Gain")
};

struct RestoreRefusal {
    QString title;    // as the failure line is titled
    QString command;  // the entry as the backup holds it
    QString reason;
};

// What the plan needs to know of the window and its connection.
struct RestoreTarget {
    QList<ConfigItem> specialItems;  // the number formats (and echo)
    QList<ConfigItem> rowItems;      // the table's rows, titles and blanks included
    ControllerInfo model;
    bool channelLock = false;  // either analog-channel lock: read-only "AQ" rows are skipped
    // The item may be written over the current connection.
    std::function<bool(const ConfigItem&)> writable;
};

class RestorePlan
{
public:
    // Refusals past this many are counted, not listed: a crafted file could hold millions.
    static constexpr int kMaxListedRefusals = 50;

    RestorePlan(const BackupContents& contents, const RestoreTarget& target);

    // The configuration items: number formats, whole-row items, the others (some deferred
    // behind the items they depend on), and motor-off last.
    void AddParameters();
    // The variables, the pause after them, and the arrays to make anew.
    void AddVariablesAndArrays();

    const QList<RestoreStep>& Steps() const { return m_steps; }
    // Arrays to free, make and download, in order; their names, sizes and values checked.
    const QList<BackupArray>& Arrays() const { return m_arrays; }
    // The entries that cannot be sent (at most kMaxListedRefusals of them), and how many.
    const QList<RestoreRefusal>& Refusals() const { return m_refusals; }
    int RefusalCount() const { return m_refusalCount; }
    bool CanRestoreWhole() const { return m_refusalCount == 0; }

private:
    bool Allowed(const ConfigItem& item) const;
    int FindRow(const QString& key, int before) const;
    void AddNote(const ConfigItem& item, const char* what);
    void AddSend(const QString& title, const QString& command, const QString& subject);
    void Refuse(const QString& title, const QString& command, const QString& reason);
    void AddNumberFormats();
    void AddRowCommands(const ConfigItem& item);
    // One single-text item; `addressBlocked` is set by a "DH" value that turns DHCP on.
    void AddSingle(const ConfigItem& item, bool& addressBlocked);
    void AddItemText(const ConfigItem& item, const QString& text);
    void AddArray(const BackupArray& array);

    const BackupContents& m_contents;
    const RestoreTarget& m_target;
    QList<RestoreStep> m_steps;
    QList<BackupArray> m_arrays;
    QList<RestoreRefusal> m_refusals;
    int m_refusalCount = 0;
};
