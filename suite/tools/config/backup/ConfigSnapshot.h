#pragma once
// What the Configuration window shows, taken at one moment for a backup or an export: the
// identification, the number-format edits, the echo box and every row with its cell texts.
// The backup and the export make their commands from it, never from the controller directly.

#include "tools/config/items/ConfigItem.h"

#include "data/catalogue/ControllerInfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct ConfigSnapshotRow {
    ConfigItem item;
    QStringList cells;  // text of each column; a null text is a cell that does not exist
};

struct ConfigSnapshot {
    QString firmware;                      // the revision label
    QString serial;                        // the serial-number label
    ControllerInfo model;                  // the connected model
    bool echo = false;                     // the echo box is enabled and ticked
    QList<ConfigItem> specialItems;        // the number formats (and echo)
    QHash<QString, QString> specialTexts;  // trimmed edit text by key ("VF", "PF", "LZ")
    QList<ConfigSnapshotRow> rows;         // in table order
    bool oddChannelLock = false;
    bool evenChannelLock = false;

    // The row goes into backups and exports: an item that allows it.
    static bool IsBackedUp(const ConfigItem& item);
    // The commands that write a whole row ("GA", "BA", "MT", "MO").
    QStringList RowCommands(int row) const;
    // One text of set commands for any other item; null when its only cell does not exist.
    QString SingleText(int row) const;
    // The number-format command of a special item ("VF", "PF", "LZ"); null for other keys.
    QString SpecialCommand(const ConfigItem& item) const;
    // The first cell of the first row with this key read as a number in any of the
    // controller's formats ("1" or "1.0000"); `found` says whether there was one.
    double FirstCellNumber(const QString& key, bool* found) const;
    int FindRow(const QString& key, int before = -1) const;
};
